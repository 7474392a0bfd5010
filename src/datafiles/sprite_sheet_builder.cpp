/*
 * Walks the animation keyword tree and packs the source images of each piece into one Targa sheet.
 * Imagine passes the output path down, while the context, if there is one, follows along in the
 * tree of the previous build. States set the origin from which the pieces below them measure their
 * offsets. A piece takes over its earlier results when its sheet exists and the source times
 * match; otherwise CIncrementalCannotBeDone leads to Build, which loads, measures, crops, pastes
 * and saves.
 */
#include "datafiles/sprite_sheet_builder.h"

#include "core/file_stream.h"
#include "core/file_system.h"
#include "core/replacing_file.h"
#include "datafiles/anim_exceptions.h"
#include "datafiles/anim_keywords.h"
#include "datafiles/sprite_sheet_incremental.h"
#include "datafiles/targa_file.h"
#include "platform/os/files.h"
#include "platform/os/paths.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>

namespace AnimStruct {

namespace {

const char* const kPartRule = "-----------------------------------------------------";
const char* const kStepRule = "------------------------------------------------------";

// The origin of the state being walked; pieces measure their offsets from it.
int s_originX = 0;
int s_originY = 0;

// Flushed at once, because many progress messages have no line end and would otherwise stay
// buffered during the slow step they announce.
void print(const std::string& text) {
    std::fputs(text.c_str(), stdout);
    std::fflush(stdout);
}

// Moves the context's current node one level down for the span of a walk step.
class CurrentGuard {
public:
    CurrentGuard(CIncremental* context, const std::string& name) : m_context(context) {
        if (!m_context)
            return;
        m_saved = m_context->GetCurrent();
        // A name unknown to the previous build makes the current node null. It then stays null for
        // the whole subtree, so the pieces there count as new.
        if (m_saved)
            m_context->SetCurrent(m_saved->findNode(name));
    }
    // Runs on exceptions too, so siblings visited later start from the right level.
    ~CurrentGuard() {
        if (m_context)
            m_context->SetCurrent(m_saved);
    }
    CurrentGuard(const CurrentGuard&) = delete;
    CurrentGuard& operator=(const CurrentGuard&) = delete;

private:
    CIncremental* m_context;
    CDirectory* m_saved = nullptr;
};

void imagineChildren(CDirectory& node, const std::string& path, CIncremental* context) {
    for (auto& [key, child] : node.GetChildren())
        if (auto* keyword = dynamic_cast<CKeyword*>(child))
            keyword->Imagine(path, context);
}

bool sheetExists(const std::string& name) {
    if (g_fileSystem)
        return g_fileSystem->FileExists(name);
    return plat::os::PathExists(name);
}

// A colour-mapped source becomes true colour, so every image of a sheet has 4 bytes per pixel.
std::unique_ptr<Image::CDataBase> trueColour(std::unique_ptr<Image::CDataBase> image) {
    if (image->GetBytesPerPixel() == 4)
        return image;
    auto copy = std::make_unique<Image::CData>();
    copy->setWidth(image->GetWidth());
    copy->setHeight(image->GetHeight());
    copy->SetName(image->GetName());
    // Relies on pixelAt giving four bytes of colour for a colour-mapped source as well.
    for (int y = 0; y < image->GetHeight(); ++y)
        for (int x = 0; x < image->GetWidth(); ++x)
            std::copy_n(image->pixelAt(x, y), 4, copy->pixelAt(x, y));
    return copy;
}

} // namespace

void ImagineWalk(CKeyword& node, const std::string& path, CIncremental* context) {
    CurrentGuard current(context, node.GetName());
    std::string here = path + node.GetName();
    // A leaf gets no folder. With path "out\" and the name "walk", a node with children creates
    // "out\walk" and hands "out\walk\" down to them.
    if (node.HasChildren()) {
        // An existing folder is fine; a missing one makes the sheet's creation fail later.
        plat::os::CreateFolder(here);
        imagineChildren(node, here + "\\", context);
    }
}

std::uint64_t getFileTime(const std::string& path) {
    std::uint64_t time = plat::os::LastWriteTime(path);
    // A time of 0 means it could not be read. During the piece's check this exception causes a
    // rebuild; when times are recorded afterwards it passes on to the caller.
    if (time == 0)
        throw CIncrementalCannotBeDone("CPieceKeyword::getFileTime::Cannot get " + path + " 's time.\n");
    return time;
}

// The search yields bare names, so the pattern's folder is put back in front: "art\run*.tga"
// finding "run1.tga" gives "art\run1.tga". Folders that match are left out.
std::vector<std::string> EnumerateFiles(const std::string& pattern) {
    std::size_t separator = pattern.find_last_of("\\/");
    std::string folder = separator == std::string::npos ? std::string() : pattern.substr(0, separator);
    std::vector<std::string> files;
    for (const plat::os::FoundItem& item : plat::os::FindItems(pattern))
        if (!item.isFolder)
            files.push_back(folder.empty() ? item.name : folder + "\\" + item.name);
    return files;
}

// The walk of each class.

void CRootKeyword::Imagine(const std::string& path, CIncremental* context) {
    // Each step below looks up its own name in the current node, so the walk has to start at the
    // top of the previous tree.
    if (context)
        context->SetCurrent(context->GetTree());
    imagineChildren(*this, path, context);
}

void CCharKeyword::Imagine(const std::string& path, CIncremental* context) {
    ImagineWalk(*this, path, context);
}

void CAnimKeyword::Imagine(const std::string& path, CIncremental* context) {
    // An animation adds nothing to the path and makes no folder, so its children write into the
    // folder above. The context still moves down, because the previous tree does have this level.
    CurrentGuard current(context, m_name);
    imagineChildren(*this, path, context);
}

void CStateKeyword::Imagine(const std::string& path, CIncremental* context) {
    // The origin is shared by the whole walk, so the outer values are put back on both the normal
    // and the exception path. Otherwise later pieces would measure from the wrong state.
    int savedX = s_originX, savedY = s_originY;
    s_originX = m_xOrigin;
    s_originY = m_yOrigin;
    try {
        ImagineWalk(*this, path, context);
    } catch (...) {
        s_originX = savedX;
        s_originY = savedY;
        throw;
    }
    s_originX = savedX;
    s_originY = savedY;
}

void CDirectionKeyword::Imagine(const std::string& path, CIncremental* context) {
    ImagineWalk(*this, path, context);
}

void COrderStateKeyword::Imagine(const std::string& path, CIncremental* context) {
    ImagineWalk(*this, path, context);
}

void COrderDirectionKeyword::Imagine(const std::string& path, CIncremental* context) {
    ImagineWalk(*this, path, context);
}

void COrderRefKeyword::Imagine(const std::string& path, CIncremental* context) {
    ImagineWalk(*this, path, context);
}

void COrderListKeyword::Imagine(const std::string& path, CIncremental* context) {
    ImagineWalk(*this, path, context);
}

// Pieces: reuse the previous build when nothing changed, otherwise build the sheet.

void CPieceKeyword::Imagine(const std::string& path, CIncremental* context) {
    print(std::string(kPartRule) + "Now in part... " + m_name + "\n");
    ImagineWalk(*this, path, context);
    if (m_fileName.empty())
        return;
    // The guard inside ImagineWalk has already ended, so the piece moves the context down again
    // for the checks, for same and for recording the times.
    CurrentGuard current(context, m_name);
    // Ends with the dot so that only the extension is missing: "out\walk\" and "leg" give
    // "out\walk\leg.tga".
    std::string here = path + m_name + ".";

    print("Enumerating files");
    m_sources = EnumerateFiles(m_fileName);
    // This order becomes the frame order in the sheet. It compares text, so "run10.tga" comes
    // before "run2.tga" unless the numbers are padded with zeros.
    std::sort(m_sources.begin(), m_sources.end());
    print(".\n");

    // Each failed check throws, and the one handler below prints the reason and builds. The test
    // for a null context must come before the loop that uses it.
    try {
        if (!sheetExists(here + "tga"))
            throw CIncrementalCannotBeDone(
                "CPieceKeyword::Imagine::Missing output .tga file. Regenerating.\n");
        if (!context)
            throw CIncrementalCannotBeDone("CPieceKeyword::same::New part.\n");
        for (const std::string& source : m_sources)
            if (getFileTime(source) != context->Find(source))
                throw CIncrementalCannotBeDone("CPieceKeyword::Imagine::File has changed.\n");
        same(here, context);
    } catch (const CIncrementalCannotBeDone& reason) {
        print(reason.GetMessage());
        Build(here);
    }
    // Recorded after reuse and after a build alike, for the next run to compare with. If Build
    // throws, this is skipped and the old times remain.
    if (context)
        for (const std::string& source : m_sources)
            context->SetTime(source, getFileTime(source));
    m_sources.clear();
}

void CPieceKeyword::same(const std::string&, CIncremental* context) {
    // The guard has placed the context on the node of the same name. If that is missing or is not
    // a piece, there is nothing to take over and the part is built.
    auto* previous = context ? dynamic_cast<CPieceKeyword*>(context->GetCurrent()) : nullptr;
    if (!previous)
        throw CIncrementalCannotBeDone("CPieceKeyword::same::New part.\n");
    m_fileName = previous->m_fileName;
    m_frameHeight = previous->m_frameHeight;
    m_frameWidth = previous->m_frameWidth;
    m_partOffsetX = previous->m_partOffsetX;
    m_partOffsetY = previous->m_partOffsetY;
    m_xCount = previous->m_xCount;
    m_yCount = previous->m_yCount;
}

void CPieceKeyword::Build(const std::string& path) {
    // A width and two offsets that are all non-zero mark a part whose frame is already measured,
    // so no image is loaded.
    if (m_frameWidth != 0 && m_partOffsetX != 0 && m_partOffsetY != 0) {
        print("This part is already done.\n");
        return;
    }
    // A pattern that finds nothing would give a sheet without frames.
    if (m_sources.empty())
        throw CException("CPieceKeyword::Build::No source image matches " + m_fileName + " in part " +
                         m_partName + ".");

    print(std::string(kStepRule) + " loading images\n");
    // All images stay in memory together, because the common box is known only after the last one
    // has been measured.
    std::vector<std::unique_ptr<Image::CDataBase>> images;
    for (const std::string& source : m_sources) {
        CFileStream stream(source, plat::os::kFileRead);
        print("Loading " + source + "\n");
        Image::CTargaFile file;
        images.push_back(trueColour(file.loadData(stream)));
    }
    print(std::string(kStepRule) + " done.\n");

    print("Measuring");
    // Starts inside out so that the first bounds replace it, then grows to enclose all images.
    // Bounds 10,5,40,60 and 8,12,35,70 give 8,5,40,70, which is a frame of 32 by 65.
    Image::CRect box{100000, 100000, 0, 0};
    bool visible = false;
    for (auto& image : images) {
        Image::CRect r = image->alphaBounds();
        visible = visible || r.right > r.left;
        box.left = std::min(box.left, r.left);
        box.top = std::min(box.top, r.top);
        box.right = std::max(box.right, r.right);
        box.bottom = std::max(box.bottom, r.bottom);
    }
    print(".\n");
    // Without one visible pixel there is no frame box to cut.
    if (!visible)
        throw CException("CPieceKeyword::Build::No visible pixel in the images of part " + m_partName + ".");

    print("Cropping");
    // One box for all images keeps the frames aligned with each other; cropping each to its own
    // bounds would make the animation jump.
    for (auto& image : images)
        image->crop(box.left, box.top, box.right, box.bottom);
    // Gives the frame's top left corner relative to the state's origin: a left edge of 8 with an
    // origin of 20 gives -12.
    m_partOffsetX = box.left - s_originX;
    m_partOffsetY = box.top - s_originY;
    m_frameWidth = box.right - box.left;
    m_frameHeight = box.bottom - box.top;
    print(".\n");

    print("Pasting");
    std::vector<Image::CDataBase*> list;
    for (auto& image : images)
        list.push_back(image.get());
    // MakeSheet hands over ownership and reads the frame size, so that has to be set before this
    // call.
    std::unique_ptr<Image::CDataBase> sheet(MakeSheet(list));
    print(".\n");

    print("Saving to " + path + "tga");
    {
        // The sheet replaces the previous one only when all of it was written.
        CReplacingFile out(".\\" + path + "tga", path + "tga");
        Image::CTargaFile file;
        file.save(out, *sheet);
        out.Commit();
    }
    print(".\n");

    print("Saving internal data");
    // From here on the piece names its sheet instead of the source pattern. This waits for the
    // commit, so a failed save leaves the pattern in place.
    m_fileName = path + "tga";
    print(".\n");

    print("Cleanup");
    print(".\n");
}

Image::CDataBase* CPieceKeyword::MakeSheet(std::vector<Image::CDataBase*>& images) {
    const int n = static_cast<int>(images.size());
    ChooseGrid(n);
    // Columns beyond the number of frames would only be empty space.
    if (m_xCount > n)
        m_xCount = n;
    // Replaces the row count of ChooseGrid with the fewest rows that hold all frames: 7 frames in
    // 4 columns need 2. Build rejects an empty list, so the divisor is at least 1.
    m_yCount = static_cast<int>(std::ceil(static_cast<float>(n) / static_cast<float>(m_xCount)));
    // The extra two pixels give each frame an empty border of one pixel per side, which is why
    // pasting starts at +1. With frames of 32 by 65 in 4 columns, frame 5 lands in column 1, row
    // 1, at 35,68.
    const int cellWidth = m_frameWidth + 2;
    const int cellHeight = m_frameHeight + 2;
    auto sheet = std::make_unique<Image::CData>();
    sheet->setWidth(cellWidth * m_xCount);
    sheet->setHeight(cellHeight * m_yCount);
    sheet->fill(0);
    for (int k = 0; k < n; ++k) {
        int column = k % m_xCount;
        int row = k / m_xCount;
        sheet->paste(*images[k], column * cellWidth + 1, row * cellHeight + 1);
    }
    return sheet.release();
}

void CPieceKeyword::ChooseGrid(int count) {
    const float w = static_cast<float>(m_frameWidth + 2);
    const float h = static_cast<float>(m_frameHeight + 2);
    // Solves for a square sheet, where columns times w equals rows times h. For 7 frames in cells
    // of 34 by 67 this gives about 3.7 columns and 1.9 rows; of the four roundings only 4 by 2
    // holds all frames.
    const float columns = std::sqrt(static_cast<float>(count) * h / w);
    const float rows = static_cast<float>(count) / columns;
    const int candidates[4][2] = {
        {static_cast<int>(std::floor(columns)), static_cast<int>(std::floor(rows))},
        {static_cast<int>(std::floor(columns)), static_cast<int>(std::ceil(rows))},
        {static_cast<int>(std::ceil(columns)), static_cast<int>(std::floor(rows))},
        {static_cast<int>(std::ceil(columns)), static_cast<int>(std::ceil(rows))},
    };
    // Lies below the score of a grid that is too small, so such a candidate can never win. Among
    // equal scores the first one stays.
    int best = 99999999;
    // Should rounding leave no candidate that holds every frame, one row of them does.
    m_xCount = count;
    m_yCount = 1;
    for (const auto& candidate : candidates) {
        int score = ScoreGrid(count, candidate[0], candidate[1]);
        if (score < best) {
            best = score;
            m_xCount = candidate[0];
            m_yCount = candidate[1];
        }
    }
}

int CPieceKeyword::ScoreGrid(int count, int columns, int rows) {
    // Multiplied in 64 bits so that a large grid cannot overflow the test.
    if (static_cast<long long>(columns) * rows < count)
        return 999999999;
    const int width = columns * (m_frameWidth + 2);
    const int height = rows * (m_frameHeight + 2);
    const int difference = std::abs(width - height);
    const int larger = std::max(width, height);
    // Ends at the largest power of two not above the longer side, but at most 4096, so a longer
    // side pays for everything beyond that.
    int power = 4096;
    while (power > 2 && power > larger)
        power /= 2;
    // Lower is better: pixels beyond the power of two and distance from a square both cost. A
    // sheet of 136 by 134 scores 8 + 2 = 10, while 256 by 250 scores 0 + 6 - 50 = -44 thanks to
    // the bonus for an exact power.
    int score = (larger - power) + difference;
    if (larger == power)
        score -= 50;
    return score;
}

} // namespace AnimStruct
