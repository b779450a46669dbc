#include "platform/window/gl_work_queue.hpp"

namespace vantori {

GlWorkQueue::GlWorkQueue(std::thread::id gui_thread, std::function<void()> wake)
    : gui_thread_(gui_thread), wake_(std::move(wake)) {}

void GlWorkQueue::run_on_gui(std::function<void()> job) {
  if (on_gui_thread()) {
    {
      std::lock_guard lock(mutex_);
      if (!open_) return;
    }
    job();
    return;
  }
  std::lock_guard lock(mutex_);
  if (!open_) return;
  jobs_.push_back(std::move(job));
  wake_();
}

void GlWorkQueue::wake() {
  std::lock_guard lock(mutex_);
  if (open_) wake_();
}

void GlWorkQueue::drain() {
  std::vector<std::function<void()>> jobs;
  {
    std::lock_guard lock(mutex_);
    jobs.swap(jobs_);
  }
  // Outside the lock: a job may post again (a texture freed by a job, say).
  for (auto& job : jobs) job();
}

void GlWorkQueue::shut_down() {
  std::vector<std::function<void()>> dropped;
  {
    std::lock_guard lock(mutex_);
    open_ = false;
    dropped.swap(jobs_);
  }
  // `dropped` goes out of scope here, outside the lock, since a job's captures (textures) may
  // post in their destructors.
}

}  // namespace vantori
