/*
 * Turns a refusal into an exception whose text is its rule's number.
 */
#include "job/Refusal.h"

#include <utility>

namespace tamarell {

ERefused::ERefused(Refusal refusal)
    : Exception("refused by rule " + std::to_string(static_cast<int>(refusal.rule))), refusal_(std::move(refusal))
{
}

}  // namespace tamarell
