#pragma once
// The program's pictures: toolbar images and window icons are SVG files in the program folder's
// "Images" folder, named without the extension ("file-open" is Images/file-open.svg).
#include <string>

// The file an image name stands for.
std::string WImagePath(const std::string& name);
// True when the image's file is there and draws: a button given an image that does not shows a
// neutral placeholder (and the missing file is reported once on standard error), never text.
bool WImageLoads(const std::string& name);
