// Stands in for the launcher in the tests of starting a program on Windows:
// notes the folder it was started in and the name it was given, then ends
// with a status of its own.
#include <cstdio>
#include <filesystem>

int main(int argc, char** argv) {
    if (std::FILE* f = std::fopen("STARTED.TXT", "wb")) {
        std::fprintf(f, "%s\n%s\n", std::filesystem::current_path().string().c_str(), argc > 0 ? argv[0] : "");
        std::fclose(f);
    }
    return 7;
}
