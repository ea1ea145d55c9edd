// The file types (containers) that orbo convert can name: those libsndfile
// writes, by their usual extension.
#ifndef ORBO_AUDIOTYPES_H
#define ORBO_AUDIOTYPES_H

#include <CLI/CLI.hpp>

#include <string>

namespace orbo {

// The lower-case extension of the last part of path, without the dot; empty
// when there is none.
std::string ExtensionOf(const std::string& path);

// libsndfile's major format for a type name or extension (any case), such
// as SF_FORMAT_WAV for "wav"; 0 for a name libsndfile does not write.
int MajorFormatOfType(const std::string& name);

// The type name of a major format: "wav", "aiff", ...
std::string TypeNameOf(int major);

// "wav, aiff, au, ...": every type name, for help and error texts.
std::string WritableTypeNames();

// Lets through the type names of MajorFormatOfType.
CLI::Validator TypeValidator();

}  // namespace orbo

#endif
