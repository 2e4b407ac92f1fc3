#include "app/program.h"
#include "platform/linux_main.h"

int main() { return erkp::platform::runOnLinux(erkp::runProgram); }
