#include "one_pass_run.h"

#include <gtest/gtest.h>

#include <cstring>

namespace jobtest {
namespace {

// What a job record holds pending: bits 0-5 of its status (bit 6 marks a
// page the job read, bit 7 one the run began to program).
constexpr int kPacket = 1;     // a packet of `length` image bytes
constexpr int kRedirect = 2;   // packet moved to page image[0]; redirection byte still to program
constexpr int kBytes = 3;      // single page bytes, marked in changeMask
constexpr int kWholePage = 4;  // page bytes 1 to 29 as a 29-byte packet
constexpr int kVisitLimit = 20481;

int Pending(const ravo::JobPageRecord &record) { return record.status & 0x3F; }

class OnePass {
  public:
    OnePass(const EpromImage &before, const ravo::JobArea &job) : image_(before), job_(job) {}

    EpromImage run() {
        int visits = 0;
        for (int l = 0; l < image_.pages;) {
            if (++visits > kVisitLimit) {
                ADD_FAILURE() << "the pass does not end";
                break;
            }
            l = visit(l);
        }
        return image_;
    }

  private:
    // Handles page l; the page the pass goes on with.
    int visit(int l) {
        ravo::JobPageRecord &record = job_.jobPages[l];
        switch (Pending(record)) {
            case kPacket:
            case kWholePage:
                return placePacket(l);
            case kRedirect:
                image_.redirect(static_cast<uint8_t>(l), record.image[0]);
                image_.markUsed(static_cast<uint8_t>(l));
                record.status = 0;
                return l + 1;
            case kBytes:
                for (int i = 1; i <= 29; ++i) {
                    // Mask bits count from page byte 0 but the image starts at byte 1: page byte
                    // 10 is bit 2 of changeMask[1] and its value is image[9].
                    if ((record.changeMask[i / 8] >> (i % 8)) & 1) program(kPageSize * l + i, {record.image[i - 1]});
                }
                image_.markUsed(static_cast<uint8_t>(l));
                record.status = 0;
                return l + 1;
            default:
                return l + 1;
        }
    }

    int placePacket(int l) {
        ravo::JobPageRecord &record = job_.jobPages[l];
        int t = image_.redirection(l);
        // Only a kPacket is kept off a used page; a kWholePage is programmed in place there.
        const bool usedPage = Pending(record) == kPacket && image_.used(l);
        if (t == 0 && !image_.writeProtected(l) && !usedPage) {
            program(kPageSize * l, PacketBytes(l, Bytes(record.image, record.image + record.length)));
            image_.markUsed(static_cast<uint8_t>(l));
            record.status = 0;
            return l + 1;
        }
        if (t == 0) t = lowestFreePage();
        if (t < 0) {
            ADD_FAILURE() << "no page for the packet of page " << l;
            return image_.pages;
        }
        ravo::JobPageRecord &to = job_.jobPages[t];
        to.status = kPacket;
        to.length = record.length;
        // Copy before the next line, which overwrites the packet's first byte with the target
        // page.
        std::memcpy(to.image, record.image, sizeof to.image);
        record.image[0] = static_cast<uint8_t>(t);
        record.status = kRedirect;
        // From page 3 to 2, page 2 is programmed first; from 0 to 3, page 0 is revisited at once
        // for its redirection byte.
        return t < l ? t : l;
    }

    int lowestFreePage() const {
        for (int t = 1; t < image_.pages; ++t) {
            // A page with a pending record is passed over, since its own packet may still go
            // there.
            if (image_.used(t) || Pending(job_.jobPages[t]) != 0 || image_.redirection(t) != 0) continue;
            if (image_.writeProtected(t) || image_.redirectionProtected(t)) continue;
            return t;
        }
        return -1;
    }

    void program(int address, const Bytes &bytes) {
        for (size_t i = 0; i < bytes.size(); ++i) image_.memory.at(address + i) &= bytes[i];
    }

    EpromImage image_;
    // A copy, as the pass rewrites the records.
    ravo::JobArea job_;
};

}  // namespace

EpromImage OnePassResult(const EpromImage &before, const ravo::JobArea &job) { return OnePass(before, job).run(); }

}  // namespace jobtest
