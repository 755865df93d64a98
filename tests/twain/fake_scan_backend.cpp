// Scripted scanners: every device offers 50 to 600 dpi, all three modes and a 200 x 300 mm
// area, and scans the frame of the script.
#include "fake_scan_backend.h"

#include <algorithm>
#include <string>

namespace {

// Shared by every device opened from this module, so applied, scans and cancels add up over all of
// them.
FakeScanScript g_script;

class FakeDevice final : public ScanDevice {
public:
    // deviceName points into m_name, so the choices are valid only while this device lives.
    explicit FakeDevice(std::string name) : m_name(std::move(name))
    {
        m_choices.deviceName = m_name.c_str();
        m_choices.minResolution = 50;
        m_choices.maxResolution = 600;
        m_choices.modes[0] = m_choices.modes[1] = m_choices.modes[2] = true;
        m_choices.maxWidth = 200;
        m_choices.maxHeight = 300;
    }

    const TwainScanChoices& Choices() override { return m_choices; }
    // Always reports the same settings, whatever Apply last received.
    TwainScanSettings Settings() override { return TwainScanSettings{0, TwainScanMode::Color, 0, 0, 200, 300}; }
    bool Apply(const TwainScanSettings& settings) override
    {
        g_script.applied = settings;
        return true;
    }
    bool Start(ScanFrame& frame) override
    {
        // A refused start counts no scan and leaves the device not running.
        if (g_script.startFails) return false;
        g_script.scans++;
        frame = g_script.frame;
        m_offset = 0;
        m_running = true;
        return true;
    }
    ScanRead Read(std::uint8_t* buffer, std::size_t capacity, std::size_t& got) override
    {
        got = 0;
        // Once the offset reaches failAfter, every further Read fails.
        if (g_script.failAfter >= 0 && m_offset >= g_script.failAfter) return ScanRead::Failed;
        // A frame with no line count has no natural end and runs until endAfter or failAfter stops
        // it.
        std::int64_t end = g_script.frame.lines > 0 ? g_script.frame.lines * g_script.frame.bytesPerLine : INT64_MAX;
        if (g_script.endAfter >= 0) end = std::min(end, g_script.endAfter);
        if (g_script.failAfter >= 0) end = std::min(end, g_script.failAfter);
        // While failAfter is set, End is never returned; reads stop at failAfter and then fail.
        if (m_offset >= end && g_script.failAfter < 0) return ScanRead::End;
        // Small pieces, as devices send them, and never a whole line at once.
        const std::int64_t piece = std::min<std::int64_t>({static_cast<std::int64_t>(capacity), end - m_offset, 5});
        // With capacity 100 and end 12, successive reads give 5, 5 and 2 bytes, then End.
        for (std::int64_t i = 0; i < piece; i++) buffer[i] = FakeScanByte(m_offset + i);
        m_offset += piece;
        got = static_cast<std::size_t>(piece);
        return ScanRead::Data;
    }
    void Cancel() override
    {
        // Only a scan that is running counts, so a second Cancel or one before Start adds nothing.
        if (m_running) g_script.cancels++;
        m_running = false;
    }
    std::string LastError() const override { return "scripted failure"; }

private:
    std::string m_name;
    TwainScanChoices m_choices{};
    std::int64_t m_offset = 0;
    bool m_running = false;
};

class FakeBackend final : public ScanBackend {
public:
    std::vector<ScanSourceInfo> Sources() override
    {
        std::vector<ScanSourceInfo> sources;
        // Names run "fake:0", "fake:1", … up to the scripted count; the other two fields are
        // fixed.
        for (int i = 0; i < g_script.devices; i++) sources.push_back({"fake:" + std::to_string(i), "Lumora", "scripted"});
        return sources;
    }
    // Opens any name, listed or not.
    std::unique_ptr<ScanDevice> Open(const std::string& name) override { return std::make_unique<FakeDevice>(name); }
};

}  // namespace

extern "C" __attribute__((visibility("default"))) FakeScanScript* FakeScanScriptOf() { return &g_script; }

std::unique_ptr<ScanBackend> MakeScanBackend() { return std::make_unique<FakeBackend>(); }
