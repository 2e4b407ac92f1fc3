// Windows error codes the program tells apart that not every SDK's headers
// define.
#pragma once

#include <windows.h>

#ifndef ERROR_DISK_QUOTA_EXCEEDED
#define ERROR_DISK_QUOTA_EXCEEDED 1295L
#endif
