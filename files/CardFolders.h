// Writing on an SD card: its folder must exist, every file written there
// must stay on it, and the folders a run makes are taken back when the run
// fails.
#pragma once

#include <filesystem>
#include <vector>

namespace tamarell {

// Refuses an SD card's folder that does not exist or is not a folder
// (EFileError "Cannot use the SD card's folder NAME", REASON): a typo or a
// card that is not mounted must not look like success.
void CheckCardRoot(const std::filesystem::path& cardRoot);

// Refuses `file` when a link planted on the card (a folder or the file
// itself) leads it elsewhere: "Cannot write file F (a link leads it outside
// the card R)".
void CheckOnCard(const std::filesystem::path& file, const std::filesystem::path& cardRoot);

// `name` on the card opened with `flags` (open(2)'s) without leaving it:
// where Linux has openat2, each name on the way, `name`'s own included, is
// resolved beneath the card's root (RESOLVE_BENEATH, no magic links), so
// that a link swapped in after CheckOnCard cannot lead elsewhere; without
// openat2, by name. -1 with errno as open(2) sets it, and EXDEV when the way
// leaves the card.
int OpenOnCard(const std::filesystem::path& name, const std::filesystem::path& cardRoot, int flags);

// The folder `folder` on the card, opened (O_PATH) as OpenOnCard opens
// it, for the file `file` to be written there. Raises CheckOnCard's refusal
// when the way leaves the card, EFileError "Cannot create file FILE" with
// the system's reason when the folder cannot be opened. The caller closes
// the descriptor.
int OpenCardFolder(const std::filesystem::path& folder, const std::filesystem::path& cardRoot,
                   const std::filesystem::path& file);

// The folders a run makes on a card, from the card's root down. A run that
// fails takes back those it made that are still empty; one that succeeds
// keeps them.
class CardFolders {
public:
    explicit CardFolders(const std::filesystem::path& root) : root_(root) {}
    ~CardFolders();
    CardFolders(const CardFolders&) = delete;
    CardFolders& operator=(const CardFolders&) = delete;

    // Makes the folders between the card's root and `file`, one at a time,
    // each inside the one before as OpenCardFolder reaches it.
    void MakeFor(const std::filesystem::path& file);
    // The run succeeded: its folders stay.
    void Keep() { kept_ = true; }

private:
    std::filesystem::path root_;
    std::vector<std::filesystem::path> made_;
    bool kept_ = false;
};

}  // namespace tamarell
