// The new-project and new-client dialogs: a form reset on every opening, created once the name has text.
import { reactive, ref } from 'vue'
import { useTask } from './task'

export function useCreateDialog<F extends { name: string }>(blank: () => F, create: (form: F) => Promise<unknown>, created: string) {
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
    'Something went wrong',
  )
  async function submit() {
    if (!form.name.trim() || task.busy.value) return
    await task.run()
  }
  return { form, open, openNew, creating: task.busy, submit }
}
