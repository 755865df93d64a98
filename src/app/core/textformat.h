// printf-style formatting into a std::string, for the program's message and status texts whose
// wording is fixed as printf formats ("Time (s): %.3f", "Copy %d of %s").
#pragma once

#include <string>

std::string FormatText(const char* format, ...) __attribute__((format(printf, 1, 2)));
