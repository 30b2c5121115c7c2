// A stand-in for another program in tests: it appends one line with its
// arguments to the file named by $SV_PROBE_OUT and exits with the code in
// $SV_PROBE_EXIT (0 when unset).
#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv) {
  if (const char* out = getenv("SV_PROBE_OUT")) {
    if (FILE* f = fopen(out, "a")) {
      for (int i = 0; i < argc; ++i) fprintf(f, "%s%s", i ? " " : "", argv[i]);
      fputc('\n', f);
      fclose(f);
    }
  }
  const char* code = getenv("SV_PROBE_EXIT");
  return code ? atoi(code) : 0;
}
