// The positional binary form (format 0): fields in table order, no names, no tags, little-endian.
#pragma once

#include <string>
#include <string_view>

class TVelRpcItem;

std::string VelBinarySave(const TVelRpcItem& item);
// Reads one value at the 1-based offset into the existing object; returns the bytes consumed.
int VelBinaryLoad(TVelRpcItem& item, std::string_view data, int offset);
