// Starting the timer from a plan: the timer form takes the plan's description and project, the timer
// starts, and the timer view opens. The plan itself stays as it is.
import { useRouter } from 'vue-router'
import { errorText } from '../core/api/client'
import { isTimerAlreadyRunning, useTimerStore } from '../core/stores/timer'
import { useNotify } from '../core/toast'

export function useStartFromPlan() {
  const timer = useTimerStore()
  const router = useRouter()
  const notify = useNotify()
  /** True when the timer started (the caller closes); a failure is said and changes nothing else. */
  return async (plan: { description: string; projectId: string | null }): Promise<boolean> => {
    timer.description = plan.description
    timer.projectId = plan.projectId
    try {
      await timer.start({ description: plan.description, ...(plan.projectId ? { projectId: plan.projectId } : {}) })
    } catch (e) {
      notify('Failed to start timer', 'error', isTimerAlreadyRunning(e) ? 'A timer is already running' : errorText(e))
      return false
    }
    await router.push('/')
    return true
  }
}
