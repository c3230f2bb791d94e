// The name under which a stored file is written to the work folder and uploaded.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// cFileName and cFileType joined with a full stop, unless the name already ends with that
// extension.
std::string AttachmentJoinedName(std::string_view fileName, std::string_view fileType);

// The joined name cleaned to a plain file name: "/" and "\" become "-", characters that file
// names must not hold are dropped, and so are control characters, which would cut the path
// short. A name that is empty, "." or ".." or only the extension after cleaning becomes
// "Attachment <key>" with the cleaned extension, so the work file always lies inside the work
// folder.
std::string AttachmentFileName(std::string_view fileName, std::string_view fileType, int32_t key);
