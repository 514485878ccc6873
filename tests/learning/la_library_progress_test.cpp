// The newest library book's progress picture on real textures: its texture
// entry 3 copied onto entry 0 once the experience reaches the level's
// target, nothing drawn without experience, and the blit flags given back.
#include "learning/la_library_house.h"

#include "engine/graphics/r0_model.h"
#include "engine/graphics/r0_texture.h"
#include "engine/graphics/r0_texture_blit.h"
#include "engine/graphics/ui_item.h"
#include "engine/platform/r0_application.h"
#include "engine/platform/rs_record.h"
#include "engine/scene/ob_draw.h"
#include "tests/engine/graphics/r0_texture_fixture.h"
#include "tests/support/model_record_writer.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// The services take plain function pointers, so the reported values are static. They outlive a
// test, so a test must set the ones it relies on.
struct Progress {
    static inline int32_t experience = 0, target = 10;
    static int32_t Experience() { return experience; }
    static int32_t Target() { return target; }
};

class LibraryProgressTest : public TextureBlitFlagsTest {
  protected:
    void SetUp() override {
        TextureBlitFlagsTest::SetUp();
        R0ApplicationServices game{};
        game.AvatarStatusGetExperience = Progress::Experience;
        game.AvatarStatusGetExperienceTarget = Progress::Target;
        EngineSetApplicationServices(&game);
    }
    // Undoes SetUp in reverse order, so that no later test reaches these callbacks.
    void TearDown() override {
        EngineSetApplicationServices(nullptr);
        TextureBlitFlagsTest::TearDown();
    }
    // One texel is enough because the compared texture has a single colour throughout; alpha is
    // dropped, so only red, green and blue count.
    static std::vector<float> Pixel(int32_t texture) {
        float colour[4] = {};
        R0TextureGetPixel(texture, 1, 1, colour);
        return {colour[0], colour[1], colour[2]};
    }
};

} // namespace

TEST_F(LibraryProgressTest, AFullProgressCopiesTheFinishedPictureOntoTheBook) {
    const float red[4] = {1, 0, 0, 1}, blue[4] = {0, 0, 1, 1};
    const int32_t book = R0TextureCreate("book", 4, 4, 8, 0, 1);
    const int32_t other = R0TextureCreate("other", 4, 4, 8, 0, 1);
    const int32_t finished = R0TextureCreate("finished", 4, 4, 8, 0, 1);
    ASSERT_GT(book, 0);
    ASSERT_GT(finished, 0);
    R0TextureFill(book, blue);
    R0TextureFill(finished, red);
    ModelRecordWriter writer(R0_MODEL_FLIPBOOK);
    // The order matters: the book is entry 0 and the finished picture entry 3. The two entries
    // between hold another texture, so a copy from the wrong entry would not turn the book red.
    writer.Frame(R0TextureGetKey(book), 0, 0)
        .Frame(R0TextureGetKey(other), 0, 0)
        .Frame(R0TextureGetKey(other), 0, 0)
        .Frame(R0TextureGetKey(finished), 0, 0);
    // Kept in a named variable to the end of the test, since the model is created from the record
    // inside this buffer.
    std::vector<uint8_t> bytes = writer.Bytes();
    ObDraw object;
    object.model = R0ModelCreate(reinterpret_cast<RsRecord*>(bytes.data()), nullptr);
    ASSERT_NE(object.model, nullptr);
    UiItem button;
    button.SetObject(&object);
    LibraryHouseActivity house;
    // Set beforehand so that the last check can tell flags given back from flags the blit left
    // behind.
    R0TextureSetBlitFlags(0x10200);

    // Without experience nothing is drawn.
    Progress::experience = 0;
    house.ShowProgress(&button);
    EXPECT_EQ(Pixel(book), (std::vector<float>{0, 0, 1}));
    // At the target the finished picture is copied, unmasked.
    Progress::experience = Progress::target = 10;
    house.ShowProgress(&button);
    EXPECT_EQ(Pixel(book), (std::vector<float>{1, 0, 0}));
    EXPECT_EQ(R0TextureGetBlitFlags(), 0x10200u);

    // The object lives on the stack, so the link is cut before either goes out of scope.
    button.SetObject(nullptr);
}
