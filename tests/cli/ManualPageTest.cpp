// The manual page is written by hand; this holds it to the tables the
// command line is made from, so that a new row cannot go unmentioned.
#include "job/BorderChoices.h"
#include "targets/LoaderTargets.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

namespace tamarell {
namespace {

std::string ManualPage()
{
    std::ifstream file(TAMARELL_MAN_PAGE);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

// The paragraph of an option: from its tag to the next tag.
std::string Paragraph(const std::string& page, const std::string& option)
{
    const std::string tag = ".BR \\-\\-" + option + " =";
    const std::size_t start = page.find(tag);
    if (start == std::string::npos)
        return {};
    return page.substr(start, page.find("\n.TP", start) - start);
}

// Each word of a list is set in bold, alone or followed by punctuation.
template <typename Row>
void ExpectEveryWordIn(const std::string& page, const std::string& option, std::span<const Row> rows)
{
    const std::string paragraph = Paragraph(page, option);
    ASSERT_FALSE(paragraph.empty()) << "the manual page has no paragraph for --" << option;
    for (const Row& row : rows) {
        const std::string word(row.word);
        const bool bold = paragraph.find("\n.B " + word + "\n") != std::string::npos ||
                          paragraph.find("\n.BR " + word + " ") != std::string::npos;
        EXPECT_TRUE(bold) << "--" << option << "'s paragraph does not name " << word;
    }
}

TEST(ManualPage, NamesEveryChoiceOfEveryList)
{
    const std::string page = ManualPage();
    ASSERT_FALSE(page.empty()) << TAMARELL_MAN_PAGE;
    ExpectEveryWordIn(page, "target", std::span(BorderTargets()));
    ExpectEveryWordIn(page, "fit", FitChoices());
    ExpectEveryWordIn(page, "dither", DitherChoices());
}

TEST(ManualPage, GivesEveryTargetsScreenItsSize)
{
    const std::string page = ManualPage();
    for (const LoaderTarget& target : LoaderTargets()) {
        const std::string size = std::to_string(target.screen->width) + "\\(mu" + std::to_string(target.screen->height);
        EXPECT_NE(page.find(size), std::string::npos) << target.name << ": " << size;
    }
}

}  // namespace
}  // namespace tamarell
