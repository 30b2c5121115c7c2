// Reads and writes the settings store (the file of $SV_REGISTRY, or the
// user's default store) from the command line.
//
//   regtool [-k KEY] get NAME
//   regtool [-k KEY] set NAME dword|sz|hex VALUE
//   regtool [-k KEY] default NAME dword|sz|hex VALUE   (only when NAME is missing)
//   regtool [-k KEY] delete NAME
//   regtool path
//
// KEY defaults to the game's key; hex values are written as pairs of digits.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "engine/platform/registry.h"
#include "tools/regtool/reg_value.h"
#include "tools/long_options.h"

namespace {
const char* kDefaultKey = "Software\\ROZUREZUR\\Selvaris";

void print_usage(FILE* to) {
  fprintf(to,
          "usage: regtool [-k KEY] get NAME\n"
          "       regtool [-k KEY] set NAME TYPE VALUE\n"
          "       regtool [-k KEY] default NAME TYPE VALUE   (only when NAME is missing)\n"
          "       regtool [-k KEY] delete NAME\n"
          "       regtool path\n"
          "TYPE is one of:\n"
          "  dword  a 32-bit number, decimal or 0x hex (get prints it in decimal)\n"
          "  sz     a string, as it stands\n"
          "  hex    binary bytes as pairs of hex digits, e.g. 0a1b2c\n"
          "KEY defaults to %s; the store is the file 'regtool path' prints.\n",
          kDefaultKey);
}

int usage() {
  print_usage(stderr);
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  if (int code = tools::reject_unknown_options("regtool", argc, argv, {{"-k", 1}})) return code;
  for (int a = 1; a < argc; ++a)
    if (!strcmp(argv[a], "-h") || !strcmp(argv[a], "--help")) {
      print_usage(stdout);
      return 0;
    }
  const char* key = kDefaultKey;
  int i = 1;
  if (i + 1 < argc && !strcmp(argv[i], "-k")) {
    key = argv[i + 1];
    i += 2;
  }
  if (i >= argc) return usage();
  std::string cmd = argv[i++];
  if (cmd == "path") {
    printf("%s\n", os_reg_store_path().c_str());
    return 0;
  }
  if (i >= argc) return usage();
  const char* name = argv[i++];

  if (cmd == "get") {
    OsRegKey* k = os_reg_open_key(key);
    if (!k) {
      fprintf(stderr, "regtool: no value named %s: the key %s is not in the store %s\n", name, key,
              os_reg_store_path().c_str());
      return 1;
    }
    uint32_t type = 0, size = 0;
    if (os_reg_query_value(k, name, &type, nullptr, &size) != REG_OK) {
      os_reg_close_key(k);
      fprintf(stderr, "regtool: no value named %s under %s in %s\n", name, key, os_reg_store_path().c_str());
      return 1;
    }
    std::vector<uint8_t> data(size + 1);
    os_reg_query_value(k, name, &type, data.data(), &size);
    os_reg_close_key(k);
    printf("%s\n", reg_value_to_text(type, data.data(), size).c_str());
    return 0;
  }
  if (cmd == "delete") {
    OsRegKey* k = os_reg_create_key(key);
    if (!k) return 1;
    int32_t r = os_reg_delete_value(k, name);
    return os_reg_close_key(k) && r == REG_OK ? 0 : 1;
  }
  if (cmd == "set" || cmd == "default") {
    if (i + 1 >= argc) return usage();
    uint32_t type;
    std::string bytes;
    if (!reg_value_from_text(argv[i], argv[i + 1], &type, &bytes)) return usage();
    if (cmd == "default") {
      if (OsRegKey* r = os_reg_open_key(key)) {
        uint32_t size = 0;
        bool present = os_reg_query_value(r, name, nullptr, nullptr, &size) == REG_OK;
        os_reg_close_key(r);
        if (present) return 0;
      }
    }
    OsRegKey* k = os_reg_create_key(key);
    if (!k) return 1;
    int32_t r = os_reg_set_value(k, name, type, bytes.data(), static_cast<uint32_t>(bytes.size()));
    return os_reg_close_key(k) && r == REG_OK ? 0 : 1;
  }
  return usage();
}
