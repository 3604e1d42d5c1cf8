/*
 * Raises the DataError for an enumeration value that has no name.
 */
#include "core/db/SqlArg.h"

#include "core/db/DataError.h"

namespace talver {

void SqlArg::ThrowUnnamed(long long value) {
    throw DataError("Значение " + std::to_string(value) + " не входит в перечисление");
}

}  // namespace talver
