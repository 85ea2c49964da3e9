// The launcher's process entry.
#include "core/app/entry.h"

int main(int argc, char** argv) { return twlauncher::LauncherMain(argc, argv); }
