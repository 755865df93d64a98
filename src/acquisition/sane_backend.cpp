// The source manager's scanners: SANE devices. A device's settings map to its well-known
// options ("mode", "depth", "resolution" and the scan area "tl-x", "tl-y", "br-x", "br-y");
// a device without a line-art mode scans line-art as grey at 1 bit when it offers that depth.
#include <sane/sane.h>
#include <sane/saneopts.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>
#include <optional>

#include "acquisition/dsm_backend.h"

namespace {

// Matches the mode name by case-insensitive substring, checking colour first, then grey, then
// line-art. For example "Gray" becomes "gray" and gives Gray, and "Binary" gives Lineart. The
// result is used as an index (0 colour, 1 grey, 2 line-art) into m_modeNames and m_choices.modes.
TwainScanMode ClassifyMode(const std::string& name, bool& known)
{
    std::string lower = name;
    // Passing each byte through unsigned char keeps std::tolower defined for bytes above 127.
    std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
    known = true;
    if (lower.find("colo") != std::string::npos) return TwainScanMode::Color;
    if (lower.find("gray") != std::string::npos || lower.find("grey") != std::string::npos) return TwainScanMode::Gray;
    if (lower.find("lineart") != std::string::npos || lower.find("binary") != std::string::npos ||
        lower.find("black") != std::string::npos)
        return TwainScanMode::Lineart;
    // No pattern matched, so the Color returned here is only a placeholder; callers must check
    // known before using it.
    known = false;
    return TwainScanMode::Color;
}

// A SANE_TYPE_FIXED word is 16.16 fixed point and SANE_UNFIX turns it into a double; an integer
// word is taken as it is.
double WordValue(const SANE_Option_Descriptor& option, SANE_Word word)
{
    return option.type == SANE_TYPE_FIXED ? SANE_UNFIX(word) : static_cast<double>(word);
}

SANE_Word ValueWord(const SANE_Option_Descriptor& option, double value)
{
    // Integer options get the nearest whole number, so a request of 299.6 is sent as 300.
    return option.type == SANE_TYPE_FIXED ? SANE_FIX(value) : static_cast<SANE_Word>(std::lround(value));
}

class SaneDevice final : public ScanDevice {
public:
    // The choices are read once, when the device opens, and are not refreshed later.
    SaneDevice(SANE_Handle handle, std::string name) : m_handle(handle), m_name(std::move(name)) { ReadChoices(); }
    ~SaneDevice() override
    {
        // Any running scan is cancelled before the handle is closed.
        Cancel();
        sane_close(m_handle);
    }

    const TwainScanChoices& Choices() override { return m_choices; }

    // Reads back the device's current values. A missing option falls back to resolution 0, an
    // origin of 0, and a far corner at the device's largest width and height.
    TwainScanSettings Settings() override
    {
        TwainScanSettings settings{};
        settings.mode = CurrentMode();
        settings.resolution = static_cast<int>(std::lround(NumberOption(SANE_NAME_SCAN_RESOLUTION).value_or(0)));
        settings.left = NumberOption(SANE_NAME_SCAN_TL_X).value_or(0);
        settings.top = NumberOption(SANE_NAME_SCAN_TL_Y).value_or(0);
        settings.right = NumberOption(SANE_NAME_SCAN_BR_X).value_or(m_choices.maxWidth);
        settings.bottom = NumberOption(SANE_NAME_SCAN_BR_Y).value_or(m_choices.maxHeight);
        return settings;
    }

    bool Apply(const TwainScanSettings& settings) override
    {
        const int mode = static_cast<int>(settings.mode);
        // The mode must be one of the three kinds and one the device offers.
        if (mode < 0 || mode > 2 || !m_choices.modes[mode]) return false;
        // An empty name means the device has no mode option, so no mode is set.
        if (!m_modeNames[mode].empty() && !SetString(SANE_NAME_SCAN_MODE, m_modeNames[mode])) return false;
        // The result is not checked, so a device without a depth option still applies. Under
        // emulated line-art this depth of 1 is what turns the grey mode into line-art.
        SetNumber(SANE_NAME_BIT_DEPTH, settings.mode == TwainScanMode::Lineart ? 1 : 8);
        // Only a refused resolution fails Apply; the four area coordinates below are clamped by
        // SetNumber, and their failures are ignored.
        if (!SetNumber(SANE_NAME_SCAN_RESOLUTION, settings.resolution)) return false;
        // The far corner first: some devices refuse a top-left beyond the old bottom-right.
        SetNumber(SANE_NAME_SCAN_BR_X, settings.right);
        SetNumber(SANE_NAME_SCAN_BR_Y, settings.bottom);
        SetNumber(SANE_NAME_SCAN_TL_X, settings.left);
        SetNumber(SANE_NAME_SCAN_TL_Y, settings.top);
        return true;
    }

    bool Start(ScanFrame& frame) override
    {
        SANE_Status status = sane_start(m_handle);
        // The flag is set whatever sane_start returns, so a later Cancel calls sane_cancel even
        // after a failed start.
        m_started = true;
        SANE_Parameters parameters{};
        if (status == SANE_STATUS_GOOD) status = sane_get_parameters(m_handle, &parameters);
        if (status != SANE_STATUS_GOOD) {
            m_error = sane_strstatus(status);
            return false;
        }
        // Only one-pass grey or RGB frames are taken; formats that send separate red, green and
        // blue frames are refused.
        if (parameters.format != SANE_FRAME_GRAY && parameters.format != SANE_FRAME_RGB) {
            m_error = "scanners that send colours one after the other are not supported";
            return false;
        }
        frame.colour = parameters.format == SANE_FRAME_RGB;
        frame.depth = parameters.depth;
        frame.pixelsPerLine = parameters.pixels_per_line;
        frame.bytesPerLine = parameters.bytes_per_line;
        // SANE reports -1 lines when the length is not known before the scan ends.
        frame.lines = parameters.lines;
        return true;
    }

    ScanRead Read(std::uint8_t* buffer, std::size_t capacity, std::size_t& got) override
    {
        SANE_Int length = 0;
        // The request is capped at 2^30 bytes so that it fits in a SANE_Int.
        const auto most = static_cast<SANE_Int>(std::min<std::size_t>(capacity, 1u << 30));
        const SANE_Status status = sane_read(m_handle, buffer, most, &length);
        // A negative length is reported as 0 bytes read.
        got = length > 0 ? static_cast<std::size_t>(length) : 0;
        switch (status) {
        case SANE_STATUS_GOOD: return ScanRead::Data;
        case SANE_STATUS_EOF: return ScanRead::End;
        case SANE_STATUS_CANCELLED: return ScanRead::Cancelled;
        default: m_error = sane_strstatus(status); return ScanRead::Failed;
        }
    }

    void Cancel() override
    {
        // The flag makes Cancel safe to call twice, as the destructor does after a scan has
        // already been cancelled.
        if (m_started) sane_cancel(m_handle);
        m_started = false;
    }

    std::string LastError() const override { return m_error; }

private:
    const SANE_Option_Descriptor* Find(const char* name, SANE_Int& index) const
    {
        // The search starts at 1 because SANE's option 0 holds the option count. It ends when the
        // descriptor is null, and it skips inactive options with the same name. On success, index
        // is left at the option's position.
        for (index = 1;; index++) {
            const SANE_Option_Descriptor* option = sane_get_option_descriptor(m_handle, index);
            if (!option) return nullptr;
            if (option->name && std::strcmp(option->name, name) == 0 && SANE_OPTION_IS_ACTIVE(option->cap))
                return option;
        }
    }

    std::optional<double> NumberOption(const char* name) const
    {
        SANE_Int index = 0;
        const SANE_Option_Descriptor* option = Find(name, index);
        // Only single-word numbers are read; array options, whose size is larger than one word,
        // are rejected.
        if (!option || (option->type != SANE_TYPE_INT && option->type != SANE_TYPE_FIXED) ||
            option->size != sizeof(SANE_Word))
            return std::nullopt;
        SANE_Word word = 0;
        if (sane_control_option(m_handle, index, SANE_ACTION_GET_VALUE, &word, nullptr) != SANE_STATUS_GOOD)
            return std::nullopt;
        return WordValue(*option, word);
    }

    bool SetNumber(const char* name, double value)
    {
        SANE_Int index = 0;
        const SANE_Option_Descriptor* option = Find(name, index);
        if (!option || !SANE_OPTION_IS_SETTABLE(option->cap) || option->size != sizeof(SANE_Word) ||
            (option->type != SANE_TYPE_INT && option->type != SANE_TYPE_FIXED))
            return false;
        // Only range constraints are clamped. For a range of 75..1200, a request of 2400 is sent
        // as 1200. Values for word-list options are sent unchanged.
        if (option->constraint_type == SANE_CONSTRAINT_RANGE)
            value = std::clamp(value, WordValue(*option, option->constraint.range->min),
                               WordValue(*option, option->constraint.range->max));
        SANE_Word word = ValueWord(*option, value);
        return sane_control_option(m_handle, index, SANE_ACTION_SET_VALUE, &word, nullptr) == SANE_STATUS_GOOD;
    }

    bool SetString(const char* name, const std::string& value)
    {
        SANE_Int index = 0;
        const SANE_Option_Descriptor* option = Find(name, index);
        // The value and its terminating NUL must fit within the option's size.
        if (!option || option->type != SANE_TYPE_STRING || !SANE_OPTION_IS_SETTABLE(option->cap) ||
            value.size() >= static_cast<std::size_t>(option->size))
            return false;
        std::string buffer = value;
        // The buffer is padded with NULs to the option's full size, because SANE reads that many
        // bytes.
        buffer.resize(static_cast<std::size_t>(option->size), '\0');
        return sane_control_option(m_handle, index, SANE_ACTION_SET_VALUE, buffer.data(), nullptr) == SANE_STATUS_GOOD;
    }

    std::string StringOption(const char* name) const
    {
        SANE_Int index = 0;
        const SANE_Option_Descriptor* option = Find(name, index);
        if (!option || option->type != SANE_TYPE_STRING || option->size <= 0) return {};
        std::string buffer(static_cast<std::size_t>(option->size), '\0');
        if (sane_control_option(m_handle, index, SANE_ACTION_GET_VALUE, buffer.data(), nullptr) != SANE_STATUS_GOOD)
            return {};
        // c_str() cuts the string at the first NUL, dropping the padding.
        return buffer.c_str();
    }

    TwainScanMode CurrentMode() const
    {
        bool known = false;
        const TwainScanMode mode = ClassifyMode(StringOption(SANE_NAME_SCAN_MODE), known);
        // A mode name that cannot be classified is reported as colour.
        if (!known) return TwainScanMode::Color;
        // Grey at a depth of 1 is reported as line-art only when line-art is emulated by depth.
        if (mode == TwainScanMode::Gray && m_lineartByDepth && NumberOption(SANE_NAME_BIT_DEPTH).value_or(8) == 1)
            return TwainScanMode::Lineart;
        return mode;
    }

    void ReadModes()
    {
        SANE_Int index = 0;
        const SANE_Option_Descriptor* mode = Find(SANE_NAME_SCAN_MODE, index);
        if (mode && mode->constraint_type == SANE_CONSTRAINT_STRING_LIST) {
            for (const SANE_String_Const* name = mode->constraint.string_list; *name; name++) {
                bool known = false;
                const int kind = static_cast<int>(ClassifyMode(*name, known));
                // When several names map to the same kind, the first one in the list is kept.
                if (known && m_modeNames[kind].empty()) m_modeNames[kind] = *name;
            }
        }
        // No mode option at all: the device scans one way, taken as colour.
        if (!mode) m_choices.modes[0] = true;
        for (int kind = 0; kind < 3; kind++)
            if (!m_modeNames[kind].empty()) m_choices.modes[kind] = true;
        const SANE_Option_Descriptor* depth = Find(SANE_NAME_BIT_DEPTH, index);
        // Line-art is emulated only when the device has no line-art mode of its own, does have
        // grey, and lists a depth of 1. A SANE word list holds its length in element 0.
        if (!m_choices.modes[2] && m_choices.modes[1] && depth && depth->constraint_type == SANE_CONSTRAINT_WORD_LIST) {
            const SANE_Word* list = depth->constraint.word_list;
            for (SANE_Word i = 1; i <= list[0]; i++)
                if (list[i] == 1) m_lineartByDepth = true;
            if (m_lineartByDepth) {
                m_choices.modes[2] = true;
                // Emulated line-art reuses the grey mode name, so Apply selects grey and then sets
                // the depth to 1.
                m_modeNames[2] = m_modeNames[1];
            }
        }
    }

    void ReadResolutions()
    {
        SANE_Int index = 0;
        const SANE_Option_Descriptor* option = Find(SANE_NAME_SCAN_RESOLUTION, index);
        m_choices.minResolution = m_choices.maxResolution = 0;
        if (!option) return;
        if (option->constraint_type == SANE_CONSTRAINT_RANGE) {
            // The minimum is rounded up and the maximum truncated, so a fixed range of
            // 74.5..1200.7 gives 75..1200.
            m_choices.minResolution = static_cast<int>(std::ceil(WordValue(*option, option->constraint.range->min)));
            m_choices.maxResolution = static_cast<int>(WordValue(*option, option->constraint.range->max));
        } else if (option->constraint_type == SANE_CONSTRAINT_WORD_LIST) {
            const SANE_Word* list = option->constraint.word_list;
            // The listed resolutions are kept sorted in m_resolutions, and the lowest and highest
            // become the bounds.
            for (SANE_Word i = 1; i <= list[0]; i++)
                m_resolutions.push_back(static_cast<int>(std::lround(WordValue(*option, list[i]))));
            std::sort(m_resolutions.begin(), m_resolutions.end());
            if (!m_resolutions.empty()) {
                m_choices.minResolution = m_resolutions.front();
                m_choices.maxResolution = m_resolutions.back();
            }
        }
        // These bounds keep the range at least 1..1 even when the option is missing or its list is
        // empty.
        m_choices.minResolution = std::max(m_choices.minResolution, 1);
        m_choices.maxResolution = std::max(m_choices.maxResolution, m_choices.minResolution);
    }

    double RangeMax(const char* name) const
    {
        SANE_Int index = 0;
        const SANE_Option_Descriptor* option = Find(name, index);
        // Returns 0 when the option is missing or its constraint is not a range.
        if (!option || option->constraint_type != SANE_CONSTRAINT_RANGE) return 0;
        return WordValue(*option, option->constraint.range->max);
    }

    void ReadChoices()
    {
        m_choices = TwainScanChoices{};
        // deviceName and resolutions point into this object's members, so they stay valid only
        // while the device lives.
        m_choices.deviceName = m_name.c_str();
        ReadModes();
        ReadResolutions();
        // A null pointer means a range device, which offers no list of resolutions.
        m_choices.resolutions = m_resolutions.empty() ? nullptr : m_resolutions.data();
        m_choices.resolutionCount = static_cast<int>(m_resolutions.size());
        m_choices.maxWidth = RangeMax(SANE_NAME_SCAN_BR_X);
        m_choices.maxHeight = RangeMax(SANE_NAME_SCAN_BR_Y);
    }

    SANE_Handle m_handle;
    std::string m_name;
    TwainScanChoices m_choices{};
    std::vector<int> m_resolutions;
    std::string m_modeNames[3];
    bool m_lineartByDepth = false;
    bool m_started = false;
    std::string m_error;
};

class SaneBackend final : public ScanBackend {
public:
    ~SaneBackend() override
    {
        // sane_exit is called only when sane_init succeeded.
        if (m_initialised) sane_exit();
    }

    std::vector<ScanSourceInfo> Sources() override
    {
        std::vector<ScanSourceInfo> sources;
        const SANE_Device** devices = nullptr;
        // The list is empty when SANE cannot start or the device query fails. Passing SANE_FALSE
        // as local_only also includes network devices.
        if (!Initialise() || sane_get_devices(&devices, SANE_FALSE) != SANE_STATUS_GOOD || !devices) return sources;
        for (; *devices; devices++) {
            const SANE_Device& device = **devices;
            // Null name, vendor or model strings become empty strings.
            sources.push_back({device.name ? device.name : "", device.vendor ? device.vendor : "",
                               device.model ? device.model : ""});
        }
        return sources;
    }

    std::unique_ptr<ScanDevice> Open(const std::string& name) override
    {
        SANE_Handle handle = nullptr;
        // Returns null when SANE cannot start or the device cannot be opened.
        if (!Initialise() || sane_open(name.c_str(), &handle) != SANE_STATUS_GOOD || !handle) return nullptr;
        return std::make_unique<SaneDevice>(handle, name);
    }

private:
    // SANE starts on the first use, not when the manager opens, so that a program start does
    // not wait for the backends.
    bool Initialise()
    {
        if (!m_initialised) {
            SANE_Int version = 0;
            // A failed sane_init leaves the flag false, so the next call tries again.
            m_initialised = sane_init(&version, nullptr) == SANE_STATUS_GOOD;
        }
        return m_initialised;
    }

    bool m_initialised = false;
};

}  // namespace

// The source manager gets its SANE backend through this function.
std::unique_ptr<ScanBackend> MakeScanBackend() { return std::make_unique<SaneBackend>(); }
