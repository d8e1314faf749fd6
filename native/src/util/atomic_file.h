// Replacing a file so that it is never seen half written, keeping a file's bytes under another
// name, and reading a small file that may not be one. The only place of the configuration
// folder that talks to the file system below the standard library (POSIX calls, for fsync, for
// links and for reads that must not wait).
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "util/result.h"

namespace purrwick {

// "<system message> (os error N)", the form every file error of config.json is told in.
std::string os_error_text(int code);

// Writes `bytes` to a new file in the same folder, flushes it to disk and renames it over
// `path` (following a symbolic link at `path`, so a linked config.json stays linked). On
// failure `path` is untouched and the temporary file is removed.
Status replace_file(const std::string& path, std::string_view bytes);

// Removes the temporary files that replace_file leaves beside `path` (or its link's target)
// when the process is killed mid-write: `path`.<pid>.<n>.tmp of a process that no longer runs
// (or of this one's number: call it at start, before this process writes), or older than any
// write takes. Files of other names are left alone. Answers how many went.
std::size_t remove_stale_temp_files(const std::string& path);

// Keeps the current file at `path` under the first free name of `path` + suffix,
// `path` + suffix + ".1", ".2", ... (never replacing an existing file) and answers the name
// used; `path` itself stays in place where the file system allows a second link to it.
// An absent `path` keeps nothing and answers the empty text.
Result<std::string> keep_beside(const std::string& path, std::string_view suffix);

// The name keep_beside would use for `path` now.
std::string free_name_beside(const std::string& path, std::string_view suffix);

// A plain file read whole, never waiting on it: opened without blocking (a link to a file is
// followed), and not read when it is a folder, a pipe, a device or a socket, or larger than
// `limit` bytes; `why` then says which (or the system's error).
struct SmallFile {
  enum Outcome { Read, Missing, NotRead } outcome = NotRead;
  std::string bytes;
  std::string why;
};
SmallFile read_small_file(const std::string& path, std::size_t limit);

}  // namespace purrwick
