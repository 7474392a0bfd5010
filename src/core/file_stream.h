#pragma once
// Streams over operating-system file handles.
#include "core/stream.h"

#include <string>

class CHandleStream : public CStream {
public:
    explicit CHandleStream(int handle = -1) : m_handle(handle) {}
    const char* GetClassName() const override { return "CHandleStream"; }

    std::uint32_t Read(void* buffer, std::uint32_t count) override;
    std::uint32_t Write(const void* buffer, std::uint32_t count) override;
    std::uint32_t Seek(std::int32_t offset, int origin) override;
    std::uint32_t Tell() override;
    std::uint32_t GetSize() override;
    std::unique_ptr<CStream> Clone() override;

protected:
    int m_handle;
};

// A disk file opened by path in one of the four modes (0 create, 1 read, 2 write, 3 read and
// write).
class CFileStream : public CHandleStream {
public:
    CFileStream(const std::string& path, int mode);
    ~CFileStream() override;
    CFileStream(const CFileStream&) = delete;
    CFileStream& operator=(const CFileStream&) = delete;

    const char* GetClassName() const override { return "CFileStream"; }
    std::unique_ptr<CStream> Clone() override;

    int GetMode() const { return m_mode; }
    const std::string& GetPath() const { return m_path; }

private:
    void openFile();

    int m_mode;
    std::string m_path;
};
