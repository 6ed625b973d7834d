// Program entry of palimbo.
#include "Palimbo.h"

#include "toolkit/Application.h"

int main(int argc, char** argv) {
    toolkit::Application application(argc, argv);
    return palimbo::ProgramEntry(application, argc, argv);
}
