// The subcommands of orbo. Each adds itself to the application and, when it
// runs, stores its exit status in *pStatus.
#ifndef ORBO_COMMANDS_H
#define ORBO_COMMANDS_H

namespace CLI {
class App;
}

namespace orbo {

// orbo demo: a tour of every service.
void AddDemoCommand(CLI::App& app, int* pStatus);
// orbo crc FILE...: the dual CRC of each file.
void AddCrcCommand(CLI::App& app, int* pStatus);
// orbo convert IN OUT: float and 16-bit audio files, one into the other.
void AddConvertCommand(CLI::App& app, int* pStatus);
// orbo guid [TEXT]: a new GUID, or a GUID text read and written back.
void AddGuidCommand(CLI::App& app, int* pStatus);
// orbo dump FILE: the first values of a file through the vector dump.
void AddDumpCommand(CLI::App& app, int* pStatus);

}  // namespace orbo

#endif
