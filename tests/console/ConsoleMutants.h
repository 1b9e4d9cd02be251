// Small changes to the assembled template, each removing or breaking one
// hardware step of its DS path. The console tests must catch every one.
#pragma once

#include "files/FileRoutines.h"

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

namespace tamarell::test {

struct TemplateEdit {
    // The change is made at the first place at or after this label of the
    // template where the words `Original` follow each other.
    std::string Label;
    std::vector<std::uint32_t> Original;
    std::vector<std::uint32_t> Replacement;
};

struct TemplateMutant {
    std::string Name;
    // Made in order; most mutants need one, a step moved elsewhere two or
    // three.
    std::vector<TemplateEdit> Edits;
};

void PrintTo(const TemplateMutant& mutant, std::ostream* out);

std::vector<TemplateMutant> TemplateMutants();

// The built template with `mutant` applied. Throws when the words of one
// of its edits are not found after its label: the template changed and the
// table must follow.
Bytes MutatedTemplate(const TemplateMutant& mutant);

}  // namespace tamarell::test
