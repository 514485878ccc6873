#include "tools/demo_content_signin.h"

#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <vector>

// clang-format off
#include <jpeglib.h>
// clang-format on

namespace {

constexpr uint32_t kNone = 0xFFFFFFFFu;
// Item record flags.
constexpr uint32_t kClickable = 0x1;
constexpr uint32_t kShown = 0x2;
constexpr uint32_t kHasText = 0x10;
// Item record kinds.
constexpr uint16_t kPlainItem = 0;
constexpr uint16_t kTextItem = 1;
constexpr uint16_t kEditItem = 2;
constexpr uint16_t kPositionedClass = 1;
constexpr uint32_t kScreenWidth = 800;
constexpr uint32_t kScreenHeight = 600;
constexpr uint32_t kTextCapacity = 32;

// {item count, runtime flags, 0, header {flags, type id, native width and
// height, offset}}; the items follow.
ArchiveBytes Screen(uint32_t id, uint32_t items) {
    ArchiveBytes screen;
    screen.U32(items).U32(0).U32(0);
    screen.U32(kShown | kClickable).U32(id).U32(kScreenWidth).U32(kScreenHeight).U32(0).U32(0);
    return screen;
}

// {kind, 0, 4 zeros, flags, type id, priority 0, x, y}.
void ItemHead(ArchiveBytes& b, uint16_t kind, uint32_t flags, uint32_t id, uint32_t x, uint32_t y) {
    b.U16(kind).U16(0).Zeros(4);
    b.U32(flags).U32(id).U32(0).U32(x).U32(y);
}

// A plain item with the member record of the object it shows: {record id
// (none: no object), positioned class, no data of its own, no parent,
// name key 0, no node, place 0}.
void Plain(ArchiveBytes& b, uint32_t id, uint32_t x, uint32_t y, uint32_t flags,
           uint32_t object = kNone) {
    ItemHead(b, kPlainItem, flags, id, x, y);
    b.U32(object).U16(kPositionedClass).U16(0).U32(kNone).U32(0).U32(kNone).U32(0).F32(0);
}

// A text or edit item: no font, font size and style, white text on a clear
// background, text flags and the rectangle (top, bottom, left, right), an
// edit item's first state (inactive), the text word and the stored text.
void Text(ArchiveBytes& b, uint16_t kind, uint32_t flags, uint32_t id, uint32_t x, uint32_t y,
          uint32_t width) {
    ItemHead(b, kind, flags | kHasText, id, x, y);
    b.U32(kNone).U32(0).U32(0).U32(0);
    b.F32(1.0f).F32(1.0f).F32(1.0f).F32(1.0f);
    b.F32(0.0f).F32(0.0f).F32(0.0f).F32(0.0f);
    b.U32(0).U32(0).U32(31).U32(0).U32(width - 1);
    if (kind == kEditItem)
        b.U32(0);
    b.U32(0);
    b.StoredString("", kTextCapacity);
}

struct JpegErrors {
    jpeg_error_mgr standard;
    std::jmp_buf back;
};

void JpegExit(j_common_ptr info) {
    std::longjmp(reinterpret_cast<JpegErrors*>(info->err)->back, 1);
}

// A picture of two colours in horizontal bands, JPEG-compressed into out.
bool Compress(const uint8_t top[3], const uint8_t bottom[3], std::vector<uint8_t>* out) {
    std::vector<uint8_t> samples(size_t(DEMO_LOGO_WIDTH) * DEMO_LOGO_HEIGHT * 3);
    for (uint32_t y = 0; y < DEMO_LOGO_HEIGHT; ++y)
        for (uint32_t x = 0; x < DEMO_LOGO_WIDTH; ++x)
            for (uint32_t c = 0; c < 3; ++c)
                samples[(size_t(y) * DEMO_LOGO_WIDTH + x) * 3 + c] =
                    y < DEMO_LOGO_HEIGHT / 2 ? top[c] : bottom[c];
    jpeg_compress_struct info{};
    JpegErrors errors{};
    info.err = jpeg_std_error(&errors.standard);
    errors.standard.error_exit = JpegExit;
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    volatile bool done = false;
    if (setjmp(errors.back) == 0) {
        jpeg_create_compress(&info);
        jpeg_mem_dest(&info, &buffer, &size);
        info.image_width = DEMO_LOGO_WIDTH;
        info.image_height = DEMO_LOGO_HEIGHT;
        info.input_components = 3;
        info.in_color_space = JCS_RGB;
        jpeg_set_defaults(&info);
        jpeg_set_quality(&info, 90, TRUE);
        jpeg_start_compress(&info, TRUE);
        while (info.next_scanline < DEMO_LOGO_HEIGHT) {
            JSAMPROW row = samples.data() + size_t(info.next_scanline) * DEMO_LOGO_WIDTH * 3;
            jpeg_write_scanlines(&info, &row, 1);
        }
        jpeg_finish_compress(&info);
        out->assign(buffer, buffer + size);
        done = true;
    }
    jpeg_destroy_compress(&info);
    std::free(buffer);
    return done;
}

bool SaveLogo(const std::string& path, const uint8_t top[3], const uint8_t bottom[3]) {
    std::vector<uint8_t> bytes;
    if (!Compress(top, bottom, &bytes))
        return false;
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    return bool(file);
}

} // namespace

ArchiveBytes DemoSigninScreenRecord() {
    ArchiveBytes b = Screen(DEMO_SIGNIN_SCREEN_ID, DEMO_SIGNIN_ITEM_COUNT);
    // The rows stay hidden until a child's name is written into them.
    for (uint32_t row = 0; row < DEMO_SIGNIN_ROWS; ++row)
        Text(b, kTextItem, 0, DEMO_SIGNIN_FIRST_ROW + row, 100, 160 + 50 * row, 300);
    Text(b, kEditItem, kShown | kClickable, DEMO_SIGNIN_NAME_BOX, 100, 90, 300);
    const uint32_t buttons = kShown | kClickable;
    Plain(b, DEMO_SIGNIN_EXIT_BUTTON, 40, 520, buttons);
    Plain(b, DEMO_SIGNIN_OK_BUTTON, 640, 520, buttons);
    Plain(b, DEMO_SIGNIN_SCROLL_UP, 420, 160, buttons);
    Plain(b, DEMO_SIGNIN_SCROLL_DOWN, 420, 360, buttons);
    Plain(b, DEMO_SIGNIN_HOVER_HIGHLIGHT, 96, 160, 0);
    Plain(b, DEMO_SIGNIN_SELECTION_HIGHLIGHT, 96, 160, 0);
    Plain(b, DEMO_SIGNIN_TURN_LEFT, 460, 465, buttons, DEMO_SIGNIN_LEFT_ARROW_TYPE);
    Plain(b, DEMO_SIGNIN_TURN_RIGHT, 580, 465, buttons, DEMO_SIGNIN_RIGHT_ARROW_TYPE);
    return b;
}

ArchiveBytes DemoSigninExitDialogRecord() {
    ArchiveBytes b = Screen(DEMO_SIGNIN_EXIT_DIALOG_ID, 2);
    Plain(b, DEMO_SIGNIN_EXIT_QUIT, 240, 360, kShown | kClickable);
    Plain(b, DEMO_SIGNIN_EXIT_STAY, 480, 360, kShown | kClickable);
    return b;
}

bool DemoSigninWriteLogos(const std::string& folder, std::string* failedFile) {
    struct Logo {
        const char* name;
        uint8_t top[3], bottom[3];
    };
    const Logo logos[] = {
        {DEMO_FIRST_LOGO, {20, 60, 160}, {240, 240, 240}},
        {DEMO_SECOND_LOGO, {60, 170, 60}, {250, 210, 40}},
    };
    for (const Logo& logo : logos) {
        if (!SaveLogo(folder + "/" + logo.name, logo.top, logo.bottom)) {
            if (failedFile != nullptr)
                *failedFile = logo.name;
            return false;
        }
    }
    return true;
}
