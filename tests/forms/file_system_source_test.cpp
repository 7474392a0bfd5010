// The file-system source: its pin's media type and connection rules, and the asynchronous reader
// under it (reads cut at the end of the file, refusals while flushing, a flush waiting for the
// read in progress).
#include "core/console.h"
#include "core/file_system.h"
#include "core/stream.h"
#include "forms/file_system_source_filter.h"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <future>
#include <thread>
#include <unistd.h>

namespace {

using namespace plat::video;
using graphic::CFileSystemSourceFilter;
using graphic::CFileSystemSourceIO;
using graphic::CFileSystemSourcePin;
using graphic::PinInterface;

// Gives each test a 1000-byte clip in a temporary folder named after the process, and puts its own
// file system and console in place of the global ones. The source under test finds its file and
// writes its messages through those globals.
class FileSystemSourceTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_folder = std::filesystem::temp_directory_path() / ("qax_fssource_" + std::to_string(getpid()));
        std::filesystem::create_directories(m_folder / "Data/videos");
        // Byte i holds i % 251, so the content tells the position. The pattern does not repeat
        // every 256 bytes, which would hide a read that is off by such a block.
        std::ofstream out(m_folder / "Data/videos/clip.bin", std::ios::binary);
        for (int i = 0; i < 1000; ++i)
            out.put(static_cast<char>(i % 251));
        out.close();
        m_fileSystem = std::make_unique<CFileSystem>("Data", (m_folder / "qax").string());
        m_previousFileSystem = g_fileSystem;
        g_fileSystem = m_fileSystem.get();
        m_console = std::make_unique<CConsole>(false);
        m_previousConsole = g_console;
        g_console = m_console.get();
    }
    // The globals are restored before the file system they pointed to is destroyed, and the folder
    // goes last, once nothing of the fixture uses it.
    void TearDown() override {
        g_console = m_previousConsole;
        g_fileSystem = m_previousFileSystem;
        m_fileSystem.reset();
        std::filesystem::remove_all(m_folder);
    }
    // Looks for a part of a line, since the stored lines carry more than the message, and searches
    // everything logged since SetUp.
    bool Logged(const std::string& text) const {
        for (const std::string& l : m_console->GetPendingFileLines())
            if (l.find(text) != std::string::npos)
                return true;
        return false;
    }
    // The source takes byte positions as sample times, scaled by kUnitsPerByte. The range and the
    // buffer size are separate: Sample(10, 20, 16) asks for 10 bytes with room for 16, while
    // Sample(0, 100, 8) asks for more than fits.
    static AsyncSample Sample(std::int64_t from, std::int64_t to, std::size_t size) {
        AsyncSample s(size);
        std::int64_t a = from * kUnitsPerByte, b = to * kUnitsPerByte;
        s.SetTime(&a, &b);
        return s;
    }
    std::filesystem::path m_folder;
    std::unique_ptr<CFileSystem> m_fileSystem;
    CFileSystem* m_previousFileSystem = nullptr;
    std::unique_ptr<CConsole> m_console;
    CConsole* m_previousConsole = nullptr;
};

TEST_F(FileSystemSourceTest, ThePinOffersOneStreamTypeAndWantsAsynchronousReaders) {
    HRESULT hr = E_FAIL;
    CFileSystemSourceFilter filter("videos/clip.bin", &hr);
    ASSERT_EQ(hr, S_OK);
    EXPECT_EQ(filter.GetOutputPins(), std::vector<std::string>{"Output"});
    EXPECT_EQ(filter.GetPin(1), nullptr);
    EXPECT_TRUE(Logged("CFileSystemSource::GetPin - unable to get pin no 1"));
    CFileSystemSourcePin* pin = filter.GetPin(0);
    ASSERT_NE(pin, nullptr);
    MediaType type;
    EXPECT_EQ(pin->GetMediaType(-1, &type), E_INVALIDARG);
    EXPECT_EQ(pin->GetMediaType(1, &type), VFW_S_NO_MORE_ITEMS);
    EXPECT_EQ(pin->GetMediaType(0, nullptr), E_POINTER);
    ASSERT_EQ(pin->GetMediaType(0, &type), S_OK);
    EXPECT_EQ(type.majortype, MEDIATYPE_Stream);
    EXPECT_EQ(type.subtype, MEDIASUBTYPE_Avi);
    EXPECT_EQ(pin->CheckMediaType(&type), S_OK);

    // The pin accepts a connection only after the other side has asked for its asynchronous
    // reader. Nobody has asked yet, so this attempt is refused and logged.
    EXPECT_EQ(pin->CompleteConnect(), VFW_E_NO_TRANSPORT);
    EXPECT_TRUE(
        Logged("CFileSystemSourcePin::CompleteConnect - filters are trying to connect without using async "
               "communication"));
    AsyncReader* reader = nullptr;
    // Asking for the interface is what the pin remembers. The reader handed back is the pin
    // itself, not a separate object.
    EXPECT_EQ(pin->NonDelegatingQueryInterface(PinInterface::AsyncReader, &reader), S_OK);
    EXPECT_EQ(reader, pin);
    EXPECT_EQ(pin->CompleteConnect(), S_OK);
    // Starting a new connection forgets the earlier request for the reader, so completing it
    // without asking again fails as it did at first.
    pin->CheckConnect();
    EXPECT_EQ(pin->CompleteConnect(), VFW_E_NO_TRANSPORT);

    std::int64_t total = 0, available = 0;
    ASSERT_EQ(pin->Length(&total, &available), S_OK);
    EXPECT_EQ(total, 1000);
    EXPECT_EQ(available, 1000);
    std::shared_ptr<MemAllocator> allocator;
    AllocatorProperties props{4, 256, 16, 0};
    ASSERT_EQ(pin->RequestAllocator(nullptr, &props, &allocator), S_OK);
    ASSERT_NE(allocator, nullptr);
    // An alignment of 1 goes with reads that start at any byte, such as 10 and 995 in the request
    // test.
    EXPECT_EQ(allocator->GetProperties().alignment, 1);
    EXPECT_EQ(pin->RequestAllocator(nullptr, nullptr, &allocator), E_POINTER);
}

TEST_F(FileSystemSourceTest, AMissingFileFailsTheFilter) {
    // Starts as success so that the failure seen below can only have been written by the
    // constructor.
    HRESULT hr = S_OK;
    CFileSystemSourceFilter filter("videos/none.bin", &hr);
    // A missing file is reported with the same code as a failed allocation; only the log line says
    // that the IO could not be created.
    EXPECT_EQ(hr, E_OUTOFMEMORY);
    EXPECT_TRUE(Logged("CFileSystemSourceFilter::CFileSystemSourceFilter - error while creating IO"));
}

TEST_F(FileSystemSourceTest, RequestsAreReadInTheBackgroundAndCutAtTheEndOfTheFile) {
    HRESULT hr = E_FAIL;
    CFileSystemSourceFilter filter("videos/clip.bin", &hr);
    CFileSystemSourcePin* pin = filter.GetPin(0);
    AsyncSample first = Sample(10, 20, 16), last = Sample(800, 1200, 512);
    // The pin keeps the address of the sample and returns that same address from WaitForNext, so a
    // sample must stay alive and unmoved until it comes back. The numbers 7 and 8 are returned
    // unchanged to tell the requests apart.
    ASSERT_EQ(pin->Request(&first, 7), S_OK);
    ASSERT_EQ(pin->Request(&last, 8), S_OK);
    AsyncSample* got = nullptr;
    std::uintptr_t user = 0;
    ASSERT_EQ(pin->WaitForNext(2000, &got, &user), S_OK);
    EXPECT_EQ(got, &first);
    EXPECT_EQ(user, 7u);
    EXPECT_EQ(first.GetActualDataLength(), 10u);
    std::uint8_t* bytes = nullptr;
    first.GetPointer(&bytes);
    EXPECT_EQ(bytes[0], 10);
    ASSERT_EQ(pin->WaitForNext(2000, &got, &user), S_OK);
    EXPECT_EQ(got, &last);
    // The range 800 to 1200 passes the end of the 1000-byte file, so 200 bytes are read. The stop
    // time of the sample is moved back to byte 1000 to match, and its last byte is file byte 999,
    // which holds 246.
    EXPECT_EQ(last.GetActualDataLength(), 200u);
    std::int64_t start = 0, stop = 0;
    last.GetTime(&start, &stop);
    EXPECT_EQ(stop, 1000 * kUnitsPerByte);
    last.GetPointer(&bytes);
    EXPECT_EQ(bytes[199], 999 % 251);
    // Nothing more is waiting.
    EXPECT_EQ(pin->WaitForNext(50, &got, &user), VFW_E_TIMEOUT);
    EXPECT_EQ(pin->WaitForNext(0, nullptr, &user), E_POINTER);

    // The synchronous read is cut in the same way: from 995 only five bytes are left of the
    // fifteen asked for.
    AsyncSample sync = Sample(995, 1010, 32);
    ASSERT_EQ(pin->SyncReadAligned(&sync), S_OK);
    EXPECT_EQ(sync.GetActualDataLength(), 5u);
    std::uint8_t buffer[4] = {};
    // Position 251 is where the pattern starts again, so the four bytes read are 0, 1, 2 and 3.
    ASSERT_EQ(pin->SyncRead(251, 4, buffer), S_OK);
    EXPECT_EQ(buffer[0], 0);
    EXPECT_EQ(buffer[3], 3);
    // A range larger than its sample is refused, not read past the buffer.
    AsyncSample small = Sample(0, 100, 8);
    EXPECT_EQ(pin->Request(&small, 0), E_INVALIDARG);
    AsyncSample untimed(8);
    // Without times there is no range to read, so the request fails before anything is queued.
    EXPECT_TRUE(Failed(pin->Request(&untimed, 0)));
    EXPECT_TRUE(Logged("CFileSystemSourcePin::Request - unable to get start and stop sample times"));
}

TEST_F(FileSystemSourceTest, FlushingRefusesRequestsAndHandsBackWhatWasQueued) {
    HRESULT hr = E_FAIL;
    CFileSystemSourceFilter filter("videos/clip.bin", &hr);
    CFileSystemSourcePin* pin = filter.GetPin(0);
    ASSERT_EQ(pin->BeginFlush(), S_OK);
    AsyncSample s = Sample(0, 10, 16);
    // A request made during a flush is turned away and not kept for later, which the timeout after
    // EndFlush confirms.
    EXPECT_EQ(pin->Request(&s, 1), VFW_E_WRONG_STATE);
    AsyncSample* got = nullptr;
    std::uintptr_t user = 0;
    // With nothing finished to hand out, waiting during a flush answers with the wrong state
    // instead of a timeout.
    EXPECT_EQ(pin->WaitForNext(1000, &got, &user), VFW_E_WRONG_STATE);
    ASSERT_EQ(pin->EndFlush(), S_OK);
    EXPECT_EQ(pin->WaitForNext(20, &got, &user), VFW_E_TIMEOUT);
    // The refused sample can be used again once the flush has ended. User value 2 shows that the
    // answer belongs to this request and not to the first one.
    ASSERT_EQ(pin->Request(&s, 2), S_OK);
    ASSERT_EQ(pin->WaitForNext(2000, &got, &user), S_OK);
    EXPECT_EQ(user, 2u);
}

// A stream whose reads wait until the test lets them go.
class HeldStream : public CStream {
public:
    // The size must cover the ranges the test asks for, since reads are cut at the end of the
    // stream.
    explicit HeldStream(std::uint32_t size) { m_size = size; }
    // Called on the reader's background thread. It announces itself before it waits, and the wait
    // gives up the mutex, so the test thread can see the flag and later release the read. Once
    // released, further reads pass straight through.
    std::uint32_t Read(void* buffer, std::uint32_t count) override {
        std::unique_lock lock(m_mutex);
        m_reading = true;
        m_changed.notify_all();
        m_changed.wait(lock, [this] { return m_released; });
        std::memset(buffer, 0x5A, count);
        m_position += count;
        return count;
    }
    std::uint32_t Write(const void*, std::uint32_t) override { return 0; }
    std::uint32_t Seek(std::int32_t offset, int origin) override {
        return m_position = SeekTarget(offset, origin);
    }
    std::unique_ptr<CStream> Clone() override { return nullptr; }
    // The condition is checked under the mutex, so this returns at once if the read began before
    // the call.
    void WaitUntilReading() {
        std::unique_lock lock(m_mutex);
        m_changed.wait(lock, [this] { return m_reading; });
    }
    void Release() {
        std::lock_guard lock(m_mutex);
        m_released = true;
        m_changed.notify_all();
    }

private:
    // The mutex guards both flags, and one condition variable serves both directions. Each waiter
    // tests its own flag, so a wake-up meant for the other does no harm.
    std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_reading = false, m_released = false;
};

TEST_F(FileSystemSourceTest, AFlushWaitsForTheReadInProgress) {
    auto owned = std::make_unique<HeldStream>(64);
    // The IO object takes ownership of the stream, so this plain pointer is valid only as long as
    // io lives.
    HeldStream* stream = owned.get();
    CFileSystemSourceIO io(std::move(owned));
    AsyncSample s(16);
    std::uint8_t* buffer = nullptr;
    s.GetPointer(&buffer);
    ASSERT_EQ(io.Request(0, 16, buffer, &s, 9), S_OK);
    // The flush must meet a read already under way. Started earlier, it could find the request
    // still queued and have nothing to wait for.
    stream->WaitUntilReading();
    std::atomic<bool> flushed{false};
    // BeginFlush blocks until the read ends, so it runs on a thread of its own while this one
    // holds the key to the read. The flag is atomic because both threads use it.
    auto flush = std::async(std::launch::async, [&] {
        HRESULT r = io.BeginFlush();
        flushed = true;
        return r;
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_FALSE(flushed.load());
    // The release has to come before flush.get(), otherwise both threads would wait for each other
    // for good.
    stream->Release();
    EXPECT_EQ(flush.get(), S_OK);
    // The finished read is in the done list, handed out during the flush.
    AsyncSample* got = nullptr;
    std::uintptr_t user = 0;
    long length = 0;
    ASSERT_EQ(io.WaitForNext(1000, &got, &user, &length), S_OK);
    EXPECT_EQ(got, &s);
    EXPECT_EQ(user, 9u);
    EXPECT_EQ(length, 16);
    EXPECT_EQ(buffer[15], 0x5A);
    // The one finished read has been taken and the flush is still on, so a further wait is
    // refused.
    EXPECT_EQ(io.WaitForNext(1000, &got, &user, &length), VFW_E_WRONG_STATE);
    io.EndFlush();
}

} // namespace
