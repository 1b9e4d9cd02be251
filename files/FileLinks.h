// Following symbolic links as the kernel does when it opens a file, so that
// an output replaces the file a link leads to and the link stays.
#pragma once

#include <filesystem>

namespace tamarell {

// The file that writing to `name` would reach: `name` itself, or the end of
// the chain of links starting there. The end need not exist: a link to a
// file not yet made leads to where it will be made.
// `error` is 0, or the errno of the link that could not be read (ELOOP for
// a chain that does not end).
std::filesystem::path FollowLinks(const std::filesystem::path& name, int& error);

// `name` made absolute with the links and folders that exist resolved (as
// far as they exist), or `name` itself, normalised, when that fails.
std::filesystem::path Resolved(const std::filesystem::path& name);

// The file a write to `name` reaches (FollowLinks), resolved as above.
std::filesystem::path Reached(const std::filesystem::path& name);

}  // namespace tamarell
