// Runs `task` just after the next frame is painted: a frame callback runs
// before the paint, a task it queues runs after. The frame's id is
// returned, so cancelAnimationFrame drops the task until the frame comes.
export function afterPaint(task: () => void): number {
  return requestAnimationFrame(() => setTimeout(task, 0));
}
