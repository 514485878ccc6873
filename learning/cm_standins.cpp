// Stand-ins of content entry points not built yet: each clears its output.
#include "learning/cm_content_xml.h"

#include "engine/util/ut_string.h"

void WriteMCContentXml(UtData*, UtString* out) {
    if (out != nullptr)
        UtStrClear(out->Buffer());
}

void WriteSeqContentXml(UtData*, UtString* out) {
    if (out != nullptr)
        UtStrClear(out->Buffer());
}

void WriteBasicContentXml(UtData*, UtString* out) {
    if (out != nullptr)
        UtStrClear(out->Buffer());
}
