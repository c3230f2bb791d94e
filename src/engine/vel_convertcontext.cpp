#include "engine/vel_convertcontext.h"

#include <unistd.h>

#include <stdexcept>

#include "text/vel_utils.h"

TVelProcessTempFolder::TVelProcessTempFolder()
    : path_(GetTempFolder() + "MERIDAN/" + std::to_string(::getpid()) + "/") {
  if (!ForceFolder(path_)) throw std::runtime_error("Cannot create folder \"" + path_ + "\"");
}

TVelProcessTempFolder::~TVelProcessTempFolder() {
  DeleteFolder(path_, true);
}
