// qaxsheets: the data build's sprite-sheet tool.
//
//   qaxsheets <data folder> <source description> <built description> [<start path>]
//     Builds one sprite sheet per piece of the description (folders below the start path, inside
//     the data folder), writes the description of the sheets, and keeps the record of the build
//     beside it (same name, ".iii"), so that a later run rebuilds only pieces whose source frames
//     changed.
//   qaxsheets --collect <data folder> <description> [<character> [<direction> [<state> [<part>...]]]]
//     Prints the file names of the pieces the request selects, one a line.
//   qaxsheets --sample-frames <folder>
//     Draws the source frames of the demo character (states idle and walk, directions
//     direction_0 and direction_4; pieces body, body.head and arm) into the folder.
//
// Names inside the data folder may use either separator.
#include "core/exceptions.h"
#include "core/file_stream.h"
#include "core/file_system.h"
#include "core/replacing_file.h"
#include "datafiles/anim_handler.h"
#include "datafiles/anim_keywords.h"
#include "datafiles/anim_request.h"
#include "datafiles/sprite_sheet_incremental.h"
#include "datafiles/targa_file.h"
#include "scripts/scripts.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

int usage() {
    std::fprintf(stderr,
                 "usage: qaxsheets <data folder> <source description> <built description> [<start path>]\n"
                 "       qaxsheets --collect <data folder> <description> [<character> [<direction> "
                 "[<state> [<part>...]]]]\n");
    return 2;
}

// The record's name: the built description's with ".iii" in place of its extension.
std::string recordName(const std::string& built) {
    std::size_t dot = built.find_last_of('.');
    std::size_t separator = built.find_last_of("\\/");
    if (dot == std::string::npos || (separator != std::string::npos && dot < separator))
        return built + ".iii";
    return built.substr(0, dot) + ".iii";
}

// The data folder becomes the working folder and the file system's root, so that the sheets the
// pass writes and the ones it looks for are the same files.
class CDataRoot {
public:
    explicit CDataRoot(const std::string& folder) {
        fs::path root = fs::absolute(folder);
        fs::current_path(root);
        m_fileSystem = std::make_unique<CFileSystem>(root.filename().string(),
                                                     (root.parent_path() / "qaxsheets").string());
        g_fileSystem = m_fileSystem.get();
        scripts::g_interpreter = new scripts::InterpreterState();
        scripts::g_valuePool = new scripts::CValuePool();
    }
    ~CDataRoot() {
        g_fileSystem = nullptr;
        delete scripts::g_valuePool;
        scripts::g_valuePool = nullptr;
        delete scripts::g_interpreter;
        scripts::g_interpreter = nullptr;
    }
    CDataRoot(const CDataRoot&) = delete;
    CDataRoot& operator=(const CDataRoot&) = delete;

private:
    std::unique_ptr<CFileSystem> m_fileSystem;
};

int collect(int argc, char** argv) {
    if (argc < 4)
        return usage();
    CDataRoot data(argv[2]);
    AnimStruct::CAnimHandler handler;
    {
        CFileStream in(argv[3], 1);
        handler.load(&in, false);
    }
    AnimStruct::CAnimationRequest request;
    if (argc > 4)
        request.character = argv[4];
    if (argc > 5)
        request.direction = argv[5];
    if (argc > 6)
        request.state = argv[6];
    for (int i = 7; i < argc; ++i)
        request.parts.push_back(argv[i]);
    std::vector<std::string> files;
    handler.GetRootEntry()->CollectFiles(files, &request);
    for (const std::string& file : files)
        std::printf("%s\n", file.c_str());
    return 0;
}

int build(int argc, char** argv) {
    if (argc < 4 || argc > 5)
        return usage();
    CDataRoot data(argv[1]);
    const std::string built = argv[3];
    const std::string record = recordName(built);
    std::string start = argc == 5 ? argv[4] : "";
    if (!start.empty() && start.back() != '\\' && start.back() != '/')
        start += "\\";
    if (!start.empty()) {
        std::string folder(start.begin(), start.end() - 1);
        std::replace(folder.begin(), folder.end(), '\\', '/');
        fs::create_directories(folder);
    }

    // The source form is built unnumbered: numbering would consume the order lists.
    AnimStruct::CAnimHandler handler;
    {
        CFileStream in(argv[2], 1);
        handler.load(&in, false);
    }
    AnimStruct::CIncremental context;
    if (fs::exists(record)) {
        CFileStream in(record, 1);
        context.Load(&in);
    }
    handler.GetRootEntry()->Imagine(start, &context);
    // Each file replaces its previous version only when all of it was written.
    {
        CReplacingFile out(built, built);
        handler.GetRootEntry()->save(&out);
        out.Commit();
    }
    {
        CReplacingFile out(record, record);
        context.Save(&out, handler.GetRootEntry());
        out.Commit();
    }
    std::printf("Built %s and %s.\n", built.c_str(), record.c_str());
    return 0;
}

// One opaque rectangle per piece and frame on a transparent 24 x 40 canvas whose feet point is
// (12, 38); walking bobs the figure and swings the arm, direction_4 is the mirror image.
void drawFrame(const std::string& path, int left, int top, int right, int bottom, unsigned blue,
               unsigned green, unsigned red, bool mirrored) {
    Image::CData image;
    image.setWidth(24);
    image.setHeight(40);
    for (int y = top; y < bottom; ++y) {
        for (int x = left; x < right; ++x) {
            // A darker outline makes the pieces readable when they overlap.
            bool edge = x == left || x == right - 1 || y == top || y == bottom - 1;
            unsigned char* p = image.pixelAt(mirrored ? 23 - x : x, y);
            p[0] = static_cast<unsigned char>(edge ? blue / 2 : blue);
            p[1] = static_cast<unsigned char>(edge ? green / 2 : green);
            p[2] = static_cast<unsigned char>(edge ? red / 2 : red);
            p[3] = 255;
        }
    }
    CReplacingFile out(path, path);
    Image::CTargaFile file;
    file.save(out, image);
    out.Commit();
}

int sampleFrames(int argc, char** argv) {
    if (argc != 3)
        return usage();
    struct State {
        const char* name;
        int frames;
    };
    const State states[] = {{"idle", 2}, {"walk", 4}};
    for (const State& state : states) {
        for (const char* direction : {"direction_0", "direction_4"}) {
            bool mirrored = std::string(direction) == "direction_4";
            fs::path folder = fs::path(argv[2]) / (std::string(state.name) + "_" + direction);
            fs::create_directories(folder);
            for (int f = 0; f < state.frames; ++f) {
                bool walking = std::string(state.name) == "walk";
                int bob = walking ? f % 2 : (f == 1 ? 1 : 0);
                int swing = walking ? (f < 2 ? 3 : -3) : 0;
                std::string n = std::to_string(f);
                drawFrame((folder / ("body" + n + ".tga")).string(), 8, 12 + bob, 16, 30 + bob, 40, 90, 200,
                          mirrored);
                drawFrame((folder / ("head" + n + ".tga")).string(), 9, 3 + bob, 15, 11 + bob, 120, 170, 230,
                          mirrored);
                drawFrame((folder / ("arm" + n + ".tga")).string(), 13 + swing, 14 + bob, 16 + swing,
                          27 + bob, 60, 60, 150, mirrored);
                // The legs set where the feet are; walking steps them to and fro.
                int step = walking ? f % 3 : 0;
                drawFrame((folder / ("legs" + n + ".tga")).string(), 8 + step, 30, 16 + step / 2, 38, 50, 50,
                          50, mirrored);
            }
        }
    }
    std::printf("Frames drawn in %s.\n", argv[2]);
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    try {
        if (argc > 1 && std::string(argv[1]) == "--collect")
            return collect(argc, argv);
        if (argc > 1 && std::string(argv[1]) == "--sample-frames")
            return sampleFrames(argc, argv);
        return build(argc, argv);
    } catch (const COurException& e) {
        std::fprintf(stderr, "qaxsheets: %s\n", e.GetMessage().c_str());
        return 1;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "qaxsheets: %s\n", e.what());
        return 1;
    }
}
