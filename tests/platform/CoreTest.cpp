#include <gtest/gtest.h>

#include "ByteOrder.h"
#include "CKPCErrorManager.h"
#include "Crc16.h"
#include "support/TestData.h"

namespace {

using support::ByteVector;

const ByteVector kDigits{'1', '2', '3', '4', '5', '6', '7', '8', '9'};

TEST(Crc16, GivesThePublishedCheckValues) {
    EXPECT_EQ(crc16Modbus(kDigits, 0xFFFF), 0x374B);
    EXPECT_EQ(crc16Modbus(kDigits, 0), 0x3DBB);
    EXPECT_EQ(crc16Modbus({}, 0x1234), 0x1234);
    EXPECT_EQ(crc16Ccitt(kDigits, 0), 0x31C3);
    EXPECT_EQ(crc16Ccitt(kDigits, 0xFFFF), 0x29B1);
    EXPECT_EQ(crc16CcittBitwise(kDigits), 0x31C3);
}

TEST(Crc16, AgreesWithTheDefinitionAtEveryLengthAndContinuesFromAResult) {
    for (std::size_t length = 0; length < 100; ++length) {
        const ByteVector data = support::randomBytes(length, length);
        const ConstBytes head = ConstBytes(data).first(length / 3);
        const ConstBytes tail = ConstBytes(data).subspan(length / 3);
        EXPECT_EQ(crc16Modbus(tail, crc16Modbus(head, kModbusInit)),
                  bigEndian16(support::referenceModbus(data)));
        EXPECT_EQ(crc16Ccitt(tail, crc16Ccitt(head, kCcittInit)), support::referenceXmodem(data));
    }
}

TEST(ByteOrder, ConversionsReverseTheBytes) {
    EXPECT_EQ(bigEndian16(0x1234), 0x3412);
    EXPECT_EQ(bigEndian32(0x12345678), 0x78563412U);
    EXPECT_EQ(bigEndian64(0x0102030405060708), 0x0807060504030201U);
}

TEST(ErrorManager, EndsTheProcessWithTheFixedReport) {
    EXPECT_DEATH(CKPCErrorManager::error(7),
                 R"(\.\./\.\./\.\./HAL-PC/Src/Functions/CKPCErrorManager:32: .*false)");
}

}  // namespace
