// Program entry of palimbo.
#include "CommandLine.h"
#include "Palimbo.h"

#include "toolkit/Application.h"

#include <iostream>

int main(int argc, char** argv) {
    // --help and --version need no display, so they are answered before the toolkit opens one:
    // they work on a console and return at once.
    if (palimbo::AnswerInformationRequest(argc, argv, std::cout)) {
        return 0;
    }
    toolkit::Application application(argc, argv);
    return palimbo::ProgramEntry(application, argc, argv);
}
