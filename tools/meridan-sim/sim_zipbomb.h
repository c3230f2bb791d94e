// A compressed answer that expands beyond what a client takes into memory: the zlib stream of
// 1 MiB more zero bytes than the clients' limit for decompressed texts (about 1.2 MB sent).
#pragma once

#include <string>

// Built once, on first use (that takes about a second).
const std::string& SimZipBomb();
