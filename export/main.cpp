// Program entry of palimbo-export: no display, no widgets; the command line, then the page.
#include "ExportCommandLine.h"
#include "ExportProgram.h"

#include <string_view>
#include <vector>

int main(int argc, char** argv) {
    const std::vector<std::string_view> arguments(argv + (argc > 0 ? 1 : 0), argv + argc);
    return pageexport::runExportCommand(pageexport::readExportCommandLine(arguments));
}
