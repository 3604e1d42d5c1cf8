#pragma once
// Short names for building Data's statements: the tables and columns, and stored values in
// quotes. Included only by Data's own source files.

#include "core/data/Data.h"
#include "core/db/SqlArg.h"
#include "core/db/SqlText.h"

namespace talver::datasql {

using Tb = Data::_;
using G = Data::Game_;
using H = Data::Hexes;
using T = Data::Tokens;

// A stored value in single quotes: 'RKKA', 'Strong', 'S', ...
template <NamedEnum E>
SqlArg Q(E member) {
    return SqlArg::Quoted(member);
}

}  // namespace talver::datasql
