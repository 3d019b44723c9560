// Streams that pass bytes as they are: the program writes its CR LF line
// ends itself, and a text-mode stream on Windows would double the CR.
#pragma once

#include <cstdio>

// Puts `stream` into binary mode where the platform has a text mode.
void useBinaryMode(std::FILE* stream);
