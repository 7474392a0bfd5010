#pragma once
// A read-only window on part of another stream: how pack members are read. The window owns a
// clone of its parent, so windows over one pack have positions of their own.
#include "core/stream.h"

class CSmallFile : public CStream {
public:
    CSmallFile(CStream* parent, std::uint32_t offset, std::uint32_t length);

    const char* GetClassName() const override { return "CSmallFile"; }
    std::uint32_t Read(void* buffer, std::uint32_t count) override;
    std::uint32_t Write(const void* buffer, std::uint32_t count) override;
    std::uint32_t Seek(std::int32_t offset, int origin) override;
    std::unique_ptr<CStream> Clone() override;

    std::uint32_t GetOffset() const { return m_offset; }

private:
    std::uint32_t m_offset;
    std::unique_ptr<CStream> m_parent;
};
