// A request behind a button: busy while it runs, then a toast that says how it went.
import { ref } from 'vue'
import { errorText } from '../core/api/client'
import { useNotify } from '../core/toast'

/** `then` runs after the success toast (e.g. leaving the page); a failure skips it. */
export function useTask<A extends unknown[]>(
  work: (...args: A) => Promise<unknown>,
  success: string,
  failure: string,
  then?: () => Promise<unknown>,
) {
  const notify = useNotify()
  const busy = ref(false)
  async function run(...args: A): Promise<void> {
    busy.value = true
    try {
      await work(...args)
      notify(success, 'success')
      await then?.()
    } catch (e) {
      notify(failure, 'error', errorText(e))
    } finally {
      busy.value = false
    }
  }
  return { busy, run }
}
