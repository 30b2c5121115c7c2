// The module the state-image target loads before each image, and the seed
// maker saves states of: variables, strings, waits and nested calls, so that
// a saved state holds every kind of record.
#pragma once

namespace fuzz {

constexpr const char* kStateModuleName = "script\\state.so";
constexpr const char* kStateModuleSource =
    ".vars 4\n.string \"text\"\n"
    ".func main 0\n reserve 2\n pushs \"text\"\n stm 1\n push 5\n stl 1\n"
    "top: incm 2\n push 1\n sleep\n ldl 1\n call helper\n pop\n jmp top\n"
    ".func helper 1\n ldl -2\n pushs \"x\"\n concat\n retv 1\n"
    ".func waiter 0\n pushs \"main\"\n waitfn\n retv 0\n";

}  // namespace fuzz
