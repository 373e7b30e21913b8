#pragma once
// Messages: a double-buffered queue per type. A message lives until the second buffer swap after
// it was written (two frames when the app swaps once per frame). Every reader keeps its own
// cursor, so each reader sees each message once, and may stop midway and go on later.

#include <algorithm>
#include <cstdint>
#include <utility>
#include <vector>

namespace engine::ecs {

class MessageQueueBase {
public:
    virtual ~MessageQueueBase() = default;
    // Drops the older buffer; the current one becomes the older.
    virtual void swap_buffers() = 0;
};

// The position of one reader: the id of the next message it has not seen.
template <typename M>
struct MessageCursor {
    uint64_t next = 0;
};

template <typename M>
class MessageQueue final : public MessageQueueBase {
public:
    void write(M message) { current_.push_back(std::move(message)); }

    void swap_buffers() override {
        std::swap(older_, current_);
        current_.clear();
        older_start_ = current_start_;
        current_start_ = older_start_ + older_.size();
    }

    // Id of the oldest message still held, and one past the newest.
    uint64_t begin_id() const { return older_start_; }
    uint64_t end_id() const { return current_start_ + current_.size(); }
    // The message with `id`; begin_id() <= id < end_id().
    const M& at(uint64_t id) const {
        return id >= current_start_ ? current_[id - current_start_] : older_[id - older_start_];
    }

private:
    std::vector<M> older_;
    std::vector<M> current_;
    uint64_t older_start_ = 0;
    uint64_t current_start_ = 0;
};

// The unread messages of one reader. Iterating moves the reader's cursor past every message
// handed out, so breaking out of the loop leaves the rest for the next read.
template <typename M>
class MessageReader {
public:
    MessageReader(const MessageQueue<M>* queue, MessageCursor<M>& cursor) : queue_(queue), cursor_(&cursor) {
        if (queue_) {
            cursor_->next = std::max(cursor_->next, queue_->begin_id());
        }
    }

    class Iterator {
    public:
        Iterator(const MessageQueue<M>* queue, MessageCursor<M>* cursor, uint64_t id)
            : queue_(queue), cursor_(cursor), id_(id) {}
        const M& operator*() const {
            cursor_->next = id_ + 1;
            return queue_->at(id_);
        }
        Iterator& operator++() {
            ++id_;
            return *this;
        }
        bool operator!=(const Iterator& other) const { return id_ != other.id_; }

    private:
        const MessageQueue<M>* queue_;
        MessageCursor<M>* cursor_;
        uint64_t id_;
    };

    Iterator begin() const { return Iterator(queue_, cursor_, queue_ ? cursor_->next : 0); }
    Iterator end() const { return Iterator(queue_, cursor_, queue_ ? queue_->end_id() : 0); }
    // Unread messages left.
    size_t size() const { return queue_ ? queue_->end_id() - cursor_->next : 0; }
    bool empty() const { return size() == 0; }

private:
    const MessageQueue<M>* queue_;
    MessageCursor<M>* cursor_;
};

}  // namespace engine::ecs
