// Byte-order handlers of the engine's form types and prepared records.
//
// Elements are converted in place, once: element kinds that may be shared
// carry a runtime flag word whose bit 0 marks the converted header. Every
// handler is given the bytes it may touch and refuses an element whose
// fields do not fit them.
#pragma once

#include <cstdint>

class UtEndian;

// Handlers of form-type rows: 0 or a negative code.
int32_t RsLevelResConvert(void* element, uint32_t length, const UtEndian* converter);
int32_t RsObjectResConvert(void* element, uint32_t length, const UtEndian* converter);
int32_t RsGroupResConvert(void* element, uint32_t length, const UtEndian* converter);
int32_t RsInterfaceResConvert(void* element, uint32_t length, const UtEndian* converter);
int32_t RsSoundResConvert(void* element, uint32_t length, const UtEndian* converter);
int32_t RsSoundSettingsResConvert(void* element, uint32_t length, const UtEndian* converter);
int32_t RsPhysicsResConvert(void* element, uint32_t length, const UtEndian* converter);
int32_t RsRecordPrepareResConvert(void* element, uint32_t length, const UtEndian* converter);

// Dictionary, data and table records in the flat record form.
int32_t RsFlatDictConvert(void* element, uint32_t length, const UtEndian* converter);
int32_t RsFlatTableConvert(void* element, uint32_t length, const UtEndian* converter);
