/*
 * Turns the exception being handled into short text by rethrowing it and matching its kind, the
 * most specific first.
 */
#include "caught.h"

#include <new>
#include <system_error>

namespace caught {

QString cause() noexcept {
    try {
        try {
            // Rethrows the active exception; a throw while building the text lands in the outer
            // catch-all and gives the fixed text.
            throw;
        } catch (const std::bad_alloc&) {
            return QStringLiteral("out of memory");
        } catch (const std::system_error& e) {
            return QString::fromLocal8Bit(e.code().message());
        } catch (const std::exception& e) {
            return QString::fromLocal8Bit(e.what());
        }
    } catch (...) {
    }
    return QStringLiteral("an unknown failure");
}

} // namespace caught
