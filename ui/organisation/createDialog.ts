// The new-project and new-client dialogs: a form reset on every opening, created once the name has text.
import { reactive, ref } from 'vue'
import { useTask } from './task'

/** `created` and `failed` title the toasts; a failure's toast says the service's reason beneath. */
export function useCreateDialog<F extends { name: string }>(blank: () => F, create: (form: F) => Promise<unknown>, created: string, failed: string) {
  const form = reactive(blank()) as F
  const open = ref(false)
  function openNew() {
    Object.assign(form, blank())
    open.value = true
  }
  const task = useTask(
    async () => {
      await create(form)
      open.value = false
    },
    created,
    failed,
  )
  async function submit() {
    if (!form.name.trim() || task.busy.value) return
    await task.run()
  }
  return { form, open, openNew, creating: task.busy, submit }
}
