/*
 * The filter and its pin work as one object: the filter owns the file reader and the pin, and the
 * pin points back at both without owning either. The graph takes the pin from GetPin, settles the
 * connection through the media type and connect calls, then reads through the AsyncReader methods.
 * A pointer to the pin is good for as long as the filter lives.
 */
#pragma once
// A source of the video graph that reads its file through the engine's file system (packs
// first, then the data folder) and offers it downstream as an asynchronous reader on its one
// output pin.
#include "forms/file_system_source_io.h"
#include "platform/video/async_reader.h"
#include "platform/video/filter.h"

#include <memory>
#include <mutex>
#include <string>

namespace graphic {

class CFileSystemSourceFilter;

// Other stands for whatever interface the pin does not offer; asking for it gives E_NOINTERFACE.
enum class PinInterface { AsyncReader, Other };

class CFileSystemSourcePin : public plat::video::AsyncReader {
public:
    CFileSystemSourcePin(CFileSystemSourceFilter* filter, CFileSystemSourceIO* io);

    const char* GetName() const { return "Output"; }
    // Asking for the asynchronous reader is what a parser connecting properly does.
    plat::video::HRESULT NonDelegatingQueryInterface(PinInterface which, plat::video::AsyncReader** out);
    plat::video::HRESULT GetMediaType(int position, plat::video::MediaType* type) const;
    plat::video::HRESULT CheckMediaType(const plat::video::MediaType* type);
    plat::video::HRESULT CheckConnect();
    plat::video::HRESULT BreakConnect();
    plat::video::HRESULT CompleteConnect();

    plat::video::HRESULT RequestAllocator(const std::shared_ptr<plat::video::MemAllocator>& preferred,
                                          plat::video::AllocatorProperties* properties,
                                          std::shared_ptr<plat::video::MemAllocator>* actual) override;
    // Makes a fresh allocator without setting its properties; RequestAllocator does that when it
    // falls back on this.
    plat::video::HRESULT InitAllocator(std::shared_ptr<plat::video::MemAllocator>* out);
    plat::video::HRESULT Request(plat::video::AsyncSample* sample, std::uintptr_t user) override;
    plat::video::HRESULT WaitForNext(std::uint32_t timeoutMs, plat::video::AsyncSample** sample,
                                     std::uintptr_t* user) override;
    plat::video::HRESULT SyncReadAligned(plat::video::AsyncSample* sample) override;
    plat::video::HRESULT SyncRead(std::int64_t position, long length, std::uint8_t* buffer) override;
    plat::video::HRESULT Length(std::int64_t* total, std::int64_t* available) override;
    plat::video::HRESULT BeginFlush() override;
    plat::video::HRESULT EndFlush() override;

private:
    // Shared by Request and SyncReadAligned; timesMessage is logged when the sample's times cannot
    // be had. The three outputs count just when it succeeds.
    plat::video::HRESULT ByteRange(plat::video::AsyncSample* sample, const char* timesMessage,
                                   std::int64_t& position, long& length, std::uint8_t*& buffer);

    // This pointer and the next are borrowed; the filter destroys the pin before the IO object.
    CFileSystemSourceFilter* m_filter;
    CFileSystemSourceIO* m_io;
    // True from the query for the asynchronous reader until the next CheckConnect or BreakConnect.
    bool m_queriedForAsyncReader = false;
};

class CFileSystemSourceFilter : public plat::video::Filter {
public:
    // {D8A6270F-7922-46C1-B320-895C8094F52C}
    static constexpr plat::video::Guid kClassId{
        0xD8A6270F, 0x7922, 0x46C1, {0xB3, 0x20, 0x89, 0x5C, 0x80, 0x94, 0xF5, 0x2C}};

    // result must not be null, as it is written at once. After a failure the object exists but has
    // no pin.
    CFileSystemSourceFilter(const std::string& fileName, plat::video::HRESULT* result);
    ~CFileSystemSourceFilter() override;

    plat::video::FilterKind GetKind() const override { return plat::video::FilterKind::Source; }
    std::vector<std::string> GetOutputPins() const override { return {"Output"}; }
    int GetPinCount() const { return 1; }
    CFileSystemSourcePin* GetPin(int n);
    std::mutex& GetLock() { return m_lock; }

private:
    // CheckMediaType takes it through GetLock; the IO object's lists have a lock of their own.
    std::mutex m_lock;
    std::unique_ptr<CFileSystemSourceIO> m_io;
    std::unique_ptr<CFileSystemSourcePin> m_pin;
};

} // namespace graphic
