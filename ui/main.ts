import './assets/main.css'
import { createApp } from 'vue'
import { createPinia } from 'pinia'
import ui from '@nuxt/ui/vue-plugin'
import App from './App.vue'
import { createAppRouter } from './router'
import { createGuard } from './core/guard'
import { useSessionStore } from './core/stores/session'
import { useFeatureFlagsStore } from './core/stores/flags'

const app = createApp(App)
const pinia = createPinia()
const router = createAppRouter()
app.use(pinia)

const session = useSessionStore()
const flags = useFeatureFlagsStore()
const guard = createGuard({
  user: () => session.user,
  loading: () => session.loading,
  fetchUser: () => session.fetchUser(),
  fetchFlags: () => flags.fetchFlags(),
})
router.beforeEach(async (to) => {
  const redirect = await guard(to.path)
  return redirect && redirect !== to.path ? redirect : true
})
session.setLogoutNavigation(() => void router.push('/login'))

app.use(router).use(ui).mount('#app')
