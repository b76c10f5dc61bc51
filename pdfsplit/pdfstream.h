#pragma once

// Decoding of the streams the splitter itself must read: cross-reference streams and object
// streams. Only Flate (with or without PNG predictors) and unfiltered data are supported; page
// content is never decoded, only copied.

#include "pdfsplit/pdfobject.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

namespace pdf {

// Decoded data larger than this is refused, so a small hostile stream cannot exhaust memory.
constexpr qsizetype kMaxDecodedSize = qsizetype(256) * 1024 * 1024;

enum class DecodeStatus { Ok, Unsupported, Damaged };

// Decodes raw stream data by the stream dictionary's /Filter and /DecodeParms.
DecodeStatus decodeStream(const Object& dict, QByteArrayView raw, QByteArray& out, QString* why);

} // namespace pdf
