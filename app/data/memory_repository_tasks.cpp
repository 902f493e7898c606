// Task rules of the demo: subtasks before their parent, confirmation by the
// author, subtasks in their parent's project, the chat notice of an
// assignment, subtree archive, restore and erase, and attachment limits.
// Every check runs before anything is stored, so a refused call leaves the
// tables as they were.

#include "data/demo_seed.h"
#include "data/memory_repository.h"
#include "l10n/l10n.h"
#include "models/task_tree.h"

#include <algorithm>

namespace data {

namespace {

// The result points into a row owned by the list, so it is valid only while something still holds
// that row. Copy the task before changing the list.
const models::Task* findTask(const Rows<models::Task>& tasks, const QString& id) {
  for (const auto& t : tasks) {
    if (t->id == id) return t.get();
  }
  return nullptr;
}

}  // namespace

// The caller must make sure that both assigneeId and projectId are set, because they are
// dereferenced unchecked.
void MemoryRepository::postAssignmentNotice(const models::Task& task) {
  const QString assignee = *task.assigneeId;
  // Not translated: every member reads the notice as it was posted.
  QString who = QStringLiteral("участник");
  if (const models::Profile* profile = profiles_.find(assignee)) {
    who = profile->nickname ? u'@' + *profile->nickname : profile->label();
  }
  models::ChatMessage notice;
  notice.id = newId();
  notice.projectId = *task.projectId;
  notice.authorId = demoUserId;
  notice.body = QStringLiteral("Задача «") + task.title + QStringLiteral("» — исполнитель ") + who;
  notice.mentions = QStringList{assignee};
  notice.createdAt = now();
  notice.kind = models::ChatMessageKind::taskAssigned;
  notice.taskId = task.id;
  chatMessages_.put(std::move(notice));
}

std::optional<models::Task> MemoryRepository::storedTask(const QString& taskId) const {
  // An archived task too, with its deletion time, as the server repository
  // keeps it until it is deleted for ever.
  const models::Task* stored = tasks_.find(taskId);
  // The live table wins over the archive. The result is a copy, so it stays valid after the row is
  // replaced.
  if (!stored) stored = findTask(archive_, taskId);
  return stored ? std::optional<models::Task>(*stored) : std::nullopt;
}

void MemoryRepository::checkTaskSave(const models::Task& task) const {
  const std::optional<models::Task> previous = storedTask(task.id);
  // Only the step from open to done counts. A parent already stored as done can be saved again,
  // say with a new title, even if it has since gained an open subtask.
  const bool completing = task.isDone && (!previous || !previous->isDone);
  if (completing) {
    // Only direct children in the live table are checked; an archived subtask does not block its
    // parent.
    for (const auto& child : tasks_.rows()) {
      if (child->parentId == task.id && !child->isDone) {
        throw AppException(l10n::tr("Сначала завершите подзадачи"));
      }
    }
  }
  if (task.requiresConfirmation && task.isDone) {
    // A confirmation that is already stored passes, so a later save of a confirmed task is not
    // refused because of its owner.
    const bool confirmingNow = task.isConfirmed && (!previous || !previous->isConfirmed);
    if (confirmingNow && task.ownerId != demoUserId) {
      throw AppException(l10n::tr("Подтвердить выполнение может только автор задачи"));
    }
  }
}

QCoro::Task<void> MemoryRepository::saveTask(models::Task task) {
  const QDateTime stamp = now();
  models::Task t = std::move(task);
  if (!t.createdAt) t.createdAt = stamp;
  t.updatedAt = stamp;

  // A subtask always lives in its parent's project.
  if (t.parentId) {
    const models::Task* parent = tasks_.find(*t.parentId);
    // The parent overrides whatever project the caller passed. With a parent that is not in the
    // live table, the subtask ends up without a project.
    t.projectId = parent ? parent->projectId : std::nullopt;
  }
  if (t.isDone) {
    if (!t.doneAt) t.doneAt = stamp;
  } else {
    t.doneAt.reset();
  }

  checkTaskSave(t);
  // Must be read before the put below; afterwards it would return the new row, and neither the
  // completion nor a change of assignee would show.
  const std::optional<models::Task> previous = storedTask(t.id);
  const bool completing = t.isDone && (!previous || !previous->isDone);

  if (t.requiresConfirmation && t.isDone) {
    // The author's own completion confirms at once.
    if (completing && t.ownerId == demoUserId) t.isConfirmed = true;
  } else {
    // Reopening a task or dropping the confirmation requirement also withdraws an earlier
    // confirmation.
    t.isConfirmed = false;
  }

  tasks_.put(t);

  // A new assigned task in a project gets a notice, and so does a change of assignee or project.
  // Editing only the title posts nothing.
  if (t.projectId && t.assigneeId &&
      (!previous || previous->assigneeId != t.assigneeId || previous->projectId != t.projectId)) {
    postAssignmentNotice(t);
  }

  // Children follow their parent into its project, each through its own
  // save, so grandchildren and their notices follow too.
  std::vector<models::Task> movers;
  // The children are copied out first, because each nested save writes to the table being walked
  // here. The parent is already stored, so that save finds the new project when it looks the
  // parent up.
  for (const auto& child : tasks_.rows()) {
    if (child->parentId == t.id && child->projectId != t.projectId) movers.push_back(*child);
  }
  for (const models::Task& child : movers) {
    models::Task moved = child;
    moved.projectId = t.projectId;
    co_await saveTask(std::move(moved));
  }
}

QCoro::Task<void> MemoryRepository::deleteTask(QString taskId) {
  const QSet<QString> ids = models::subtreeIds(taskId, tasks_.rows());
  // The whole subtree shares one stamp, by which restoreTask tells what was deleted together. If a
  // child is deleted at 10:00 and its parent at 11:00, restoring the parent leaves the child
  // archived.
  const QDateTime stamp = now();
  bool any = false;
  for (const auto& t : tasks_.rows()) {
    if (!ids.contains(t->id)) continue;
    models::Task archived = *t;
    archived.deletedAt = stamp;
    archive_.push_back(std::make_shared<const models::Task>(std::move(archived)));
    any = true;
  }
  // The guard avoids a needless broadcast, since removeWhere publishes even when no row matches.
  if (any) tasks_.removeWhere([&](const models::Task& t) { return ids.contains(t.id); });
  co_return;
}

QCoro::Task<void> MemoryRepository::restoreTask(QString taskId) {
  const models::Task* found = findTask(archive_, taskId);
  if (!found) throw AppException(l10n::tr("Запись не найдена или нет прав"));
  // A copy, because the archive gives up this row below while its parentId is still needed at the
  // end.
  const models::Task root = *found;
  // Only what was deleted together with the root comes back with it.
  const QSet<QString> ids = models::subtreeIds(
      taskId, archive_, [&](const models::Task& t) { return t.deletedAt == root.deletedAt; });
  Rows<models::Task> back;
  std::erase_if(archive_, [&](const std::shared_ptr<const models::Task>& t) {
    if (!ids.contains(t->id)) return false;
    back.push_back(t);
    return true;
  });
  const QDateTime stamp = now();
  for (const auto& t : back) {
    models::Task restored = *t;
    restored.deletedAt.reset();
    restored.updatedAt = stamp;
    // The row left the table on deletion, so it returns at the end of the list, not in its old
    // place.
    tasks_.put(std::move(restored));
  }
  // A restored subtask needs its archived ancestors back to be seen.
  if (root.parentId && findTask(archive_, *root.parentId)) {
    // The parent comes back with whatever shares its own deletion time, then looks at its own
    // parent. The climb ends at a task whose parent is absent or not archived.
    co_await restoreTask(*root.parentId);
  }
}

QCoro::Task<void> MemoryRepository::deleteTaskForever(QString taskId) {
  // Both lists are searched as one, since a live task may have archived subtasks that must go with
  // it.
  Rows<models::Task> everywhere = archive_;
  everywhere.insert(everywhere.end(), tasks_.rows().begin(), tasks_.rows().end());
  const QSet<QString> ids = models::subtreeIds(taskId, everywhere);
  std::erase_if(archive_, [&](const auto& t) { return ids.contains(t->id); });
  tasks_.removeWhere([&](const models::Task& t) { return ids.contains(t.id); });
  // The test also drops the file bytes, which are keyed by attachment id and not by task.
  // deleteTask leaves attachments alone, so a restored task still has them.
  taskAttachments_.removeWhere([&](const models::TaskAttachment& a) {
    if (!ids.contains(a.taskId)) return false;
    attachmentBytes_.remove(a.id);
    return true;
  });
  co_return;
}

QCoro::Task<Rows<models::Task>> MemoryRepository::fetchDeletedTasks() {
  Rows<models::Task> list = archive_;
  // Newest deletions come first; tasks deleted together have equal times and keep their archive
  // order.
  std::stable_sort(list.begin(), list.end(),
                   [](const auto& a, const auto& b) { return *a->deletedAt > *b->deletedAt; });
  co_return list;
}

QCoro::Task<void> MemoryRepository::addTaskAttachment(QString taskId, QString fileName,
                                                      QByteArray bytes,
                                                      std::optional<QString> mimeType) {
  if (bytes.size() > maxFileBytes) {
    throw AppException(l10n::tr("Файл больше {n} МБ", {{QStringLiteral("n"), 20}}));
  }
  const auto count = std::count_if(taskAttachments_.rows().begin(), taskAttachments_.rows().end(),
                                   [&](const auto& a) { return a->taskId == taskId; });
  // The count excludes the new file, so a task already at the limit is refused.
  if (count >= maxTaskAttachments) {
    throw AppException(l10n::tr("К задаче можно прикрепить не больше 20 файлов"));
  }
  models::TaskAttachment a;
  a.id = newId();
  a.taskId = std::move(taskId);
  a.ownerId = demoUserId;
  a.fileName = std::move(fileName);
  // The size has to be read before the bytes are moved away below.
  a.sizeBytes = bytes.size();
  a.mimeType = std::move(mimeType);
  a.createdAt = now();
  // Stored before the row, while a.id is still readable; the put moves the whole attachment.
  attachmentBytes_.insert(a.id, std::move(bytes));
  taskAttachments_.put(std::move(a));
  co_return;
}

QCoro::Task<void> MemoryRepository::deleteTaskAttachment(models::TaskAttachment attachment) {
  attachmentBytes_.remove(attachment.id);
  // Only the id is compared, so an outdated copy of the attachment still removes the right row.
  taskAttachments_.removeWhere(
      [&](const models::TaskAttachment& a) { return a.id == attachment.id; });
  co_return;
}

QCoro::Task<QUrl> MemoryRepository::taskAttachmentUrl(models::TaskAttachment attachment) {
  co_return dataUrl(attachment.id, attachment.mimeType);
}

}  // namespace data
