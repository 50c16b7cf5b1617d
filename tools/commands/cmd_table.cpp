// norvane table: writes the cipher's static table file, or prints its checksum.

#include <cstdint>
#include <cstdio>
#include <memory>

#include "commands/commands.h"
#include "io/output.h"
#include "norvane/core/static_table.h"
#include "platform/platform.h"

namespace norvane::tool {
namespace {

struct TableOptions {
  std::string SaveFile;
  bool Save = false;
  bool Checksum = false;
  bool Force = false;
};

uint32_t TableChecksum(const TStaticTable& Table) {
  uint32_t sum = 0;
  for (uint32_t row = 0; row < Table.Rows; ++row) {
    for (uint32_t col = 0; col < Table.Cols; ++col) sum += Table.GetCell(row, col);
  }
  return sum;
}

ExitStatus RunTable(const TableOptions& Options) {
  if (!Options.Save && !Options.Checksum) {
    Fail(ExitStatus::Usage, "table needs --save FILE or --checksum (see 'norvane table --help')");
  }
  TStaticTable table;
  if (Options.Checksum) std::printf("%08x\n", static_cast<unsigned>(TableChecksum(table)));
  if (Options.Save) {
    // The library writes the file under a name of its choosing: give it the temporary
    // file's, then rename that over the target once it is complete.
    if (Options.SaveFile == "-") {
      Fail(ExitStatus::Usage, "--save needs a file name (the table file is binary)");
    }
    OutputOptions outputOptions;
    outputOptions.Force = Options.Force;
    outputOptions.Named = true;
    std::unique_ptr<Output> output = Output::Open(Options.SaveFile, outputOptions);
    // A device or FIFO target (IsFile false) is written directly.
    const std::string& name = output->IsFile() ? output->TempPath() : Options.SaveFile;
    if (!table.SaveToFile(name)) {
      Fail(ExitStatus::IoError,
           platform::QuoteName(Options.SaveFile) + ": cannot write the table file");
    }
    output->Commit();
  }
  return ExitStatus::Ok;
}

}  // namespace

Command MakeTableCommand() {
  auto options = std::make_shared<TableOptions>();
  auto table = std::make_unique<OptionTable>(
      "norvane table", "Write the static table file (--save) or print its checksum (--checksum)");
  table->Call("--save", "FILE",
              "Write the table file (16-byte header, then the 65536 cells) to FILE; an existing "
              "file is replaced, all or nothing",
              [o = options.get()](const std::string& Value) {
                o->SaveFile = Value;
                o->Save = true;
              });
  table->Flag("-f,--force", options->Force,
              "Replace a target that is read-only or has other hard links");
  table->Flag("--checksum", options->Checksum,
              "Print the table's checksum (the first 4 bytes of the file, as a little-endian "
              "number) in hex");
  return {"table", std::move(table), [options] { return RunTable(*options); }};
}

}  // namespace norvane::tool
